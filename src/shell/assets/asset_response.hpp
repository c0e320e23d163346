#pragma once
// What the app origin answers for one request, decided without the web engine so it can be
// tested: the embedded file, or a short text for a missing file or a method other than GET.
// Every response carries the content security policy.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquor::shell {

struct AssetResponse {
  int status = 200;
  std::string_view reason;
  std::string_view content_type;
  std::string_view body;  // embedded bytes or a static text; never owned
  std::vector<std::pair<std::string, std::string>> headers;
};

// path is the request URI's path ("/" stands for the page); policy the served policy text.
AssetResponse respond_to_asset_request(std::string_view method, std::string_view path, std::string_view policy);

}  // namespace velquor::shell
