#pragma once
// The profile revision: a fingerprint of what a profile card showed (the record's counter, key
// and model, and the exact contents of the agent's target files). A use case recomputes it from a
// fresh load and refuses to act on a stale card.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "infrastructure/profile_store/stored_record.hpp"

namespace velquor::profile_store {

// SHA-256 over: the generation as 8 little-endian bytes; sha256_hex of the key; the model; then
// per file in target order its path (invalid UTF-8 replaced by U+FFFD), 0x01 and sha256_hex of
// the text when it exists, else 0x00. No separators. The key itself never enters the digest.
std::string compute_revision(const Stored& record, const std::vector<RawFile>& files);

// PROFILE_CONFLICT unless the expected text equals the revision byte for byte.
Status check_revision(const Stored& record, const std::vector<RawFile>& files, std::string_view expected);

}  // namespace velquor::profile_store
