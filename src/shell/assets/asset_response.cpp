/*
 * Builds the response for one request on the app origin: other methods get 405, unknown paths get
 * 404, and found assets get their embedded bytes and type, with the policy and nosniff headers
 * added on every branch.
 */
#include "shell/assets/asset_response.hpp"

#include "shell/assets/embedded_assets.hpp"

namespace velquor::shell {

namespace {

AssetResponse text_response(int status, std::string_view reason, std::string_view body) {
  AssetResponse response;
  response.status = status;
  response.reason = reason;
  response.content_type = "text/plain";
  response.body = body;
  return response;
}

}  // namespace

AssetResponse respond_to_asset_request(std::string_view method, std::string_view path, std::string_view policy) {
  AssetResponse response;
  if (method != "GET" && method != "HEAD") {
    response = text_response(405, "Method Not Allowed", "Only GET reaches the application's files.\n");
  } else if (const auto* asset = find_asset(path == "/" ? std::string_view("/index.html") : path)) {
    response.status = 200;
    response.reason = "OK";
    response.content_type = asset->content_type;
    // HEAD keeps the status and type that GET would have but sends no body.
    response.body = method == "HEAD" ? std::string_view() : asset->bytes;
  } else {
    response = text_response(404, "Not Found", "No such file in the application.\n");
  }
  response.headers.emplace_back("Content-Security-Policy", std::string(policy));
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return response;
}

}  // namespace velquor::shell
