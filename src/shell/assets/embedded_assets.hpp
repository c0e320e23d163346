#pragma once
// The front end's build, compiled into the executable. The table itself is generated at build
// time from web/ (cmake/embed_web_assets.py); the served bytes are the built files unchanged.

#include <span>
#include <string_view>

namespace velquor::shell {

struct EmbeddedAsset {
  std::string_view path;  // URL path, "/index.html", "/assets/index-<hash>.js"
  std::string_view content_type;
  std::string_view sha256_hex;
  std::string_view bytes;
};

// The MIME type served for a URL path, chosen by its extension; unknown extensions are served as
// opaque bytes so the engine never guesses a type from the content. Bare types only: the engine
// compares a style sheet's type whole, and every text file of the build is UTF-8, which the page
// declares and scripts and style sheets default to.
constexpr std::string_view content_type_for(std::string_view path) {
  constexpr struct {
    std::string_view extension;
    std::string_view type;
  } types[] = {
      {".html", "text/html"},                  {".js", "text/javascript"},
      {".mjs", "text/javascript"},             {".css", "text/css"},
      {".json", "application/json"},           {".png", "image/png"},
      {".svg", "image/svg+xml"},               {".ico", "image/x-icon"},
      {".webp", "image/webp"},                 {".jpg", "image/jpeg"},
      {".woff2", "font/woff2"},                {".woff", "font/woff"},
      {".txt", "text/plain"},
  };
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const auto extension = name.substr(dot);
    for (const auto& entry : types) {
      if (entry.extension == extension) return entry.type;
    }
  }
  return "application/octet-stream";
}

// Every embedded file, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// "'sha256-<Base64>'" of the page's module script, for the policy's script-src.
std::string_view script_bundle_hash_source();

// The asset at exactly this path, or nullptr.
const EmbeddedAsset* find_asset(std::string_view path);

}  // namespace velquor::shell
