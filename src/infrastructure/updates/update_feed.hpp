#pragma once
// The update feed: its address with the running build's placeholders filled in, the feed
// document, and which of its releases is newer than the running version.
//
// The document: {"version": "1.4.0", "notes": "...", "pub_date": "...",
//                "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
// where "signature" is the release's minisign signature file, as text or in Base64.

#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/updates/update_error.hpp"

namespace velquor::updates {

struct FeedVariables {
  std::string current_version;
  std::string target;       // "linux", "windows"
  std::string arch;         // "x86_64", "aarch64"
  std::string bundle_type;  // the installer kind: "executable" on Linux, "nsis" on Windows
};

// The address with "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}" replaced,
// also where they are written percent-encoded ("%7B%7Btarget%7D%7D", either case of hex).
std::string expand_feed_placeholders(std::string_view address, const FeedVariables& variables);

// An https address with a host, no user name or password, no query and no fragment.
bool is_allowed_update_address(std::string_view address);

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// SemVer precedence (a leading "v" allowed); none when either is not a version.
std::optional<int> compare_versions(std::string_view left, std::string_view right);

// The release for platform "<target>-<arch>" when it is newer than the running version; none when
// it is not. A document that cannot be read, or a newer release without this platform, fails.
UpdateResult<std::optional<Release>> read_feed(std::string_view body, const FeedVariables& variables);

}  // namespace velquor::updates
