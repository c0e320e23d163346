#pragma once
// The content security policy that every response of the app origin carries.

#include <string>
#include <string_view>

#include "platform/random.hpp"

namespace velquor::shell {

// The policy as configured: the page loads only its own script, style sheet and images (inline
// styles and data: images allowed), embeds nothing, and talks to nothing but the shell. The
// Windows shell's bridge reaches its IPC scheme and local IPC origin; the Linux bridge posts
// script messages and fetches nothing, so there the page may connect to nothing at all (an
// http://ipc.localhost source would let it reach any web service on port 80 of this machine).
inline constexpr std::string_view windows_content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src ipc: http://ipc.localhost; object-src 'none'; frame-src 'none'; base-uri 'self'";
inline constexpr std::string_view linux_content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'self'";
#ifdef _WIN32
inline constexpr std::string_view base_content_security_policy = windows_content_security_policy;
#else
inline constexpr std::string_view base_content_security_policy = linux_content_security_policy;
#endif

// The served policy: script-src also names the script bundle's hash source and, when nonce is not
// empty, the nonce reserved for scripts the shell itself puts into the page.
std::string served_content_security_policy(std::string_view script_hash_source, std::string_view nonce);

// A fresh nonce: 16 random bytes in Base64; empty when the random source fails.
std::string new_policy_nonce(const platform::RandomSource& random = platform::system_random());

}  // namespace velquor::shell
