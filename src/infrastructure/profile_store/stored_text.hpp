#pragma once
// The plain file text of a stored record: one JSON object in the two-space layout, members in
// declaration order, a final line feed, nothing else. The store protects this text before it
// reaches the disk.

#include <cstddef>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/result.hpp"
#include "infrastructure/profile_store/stored_record.hpp"

namespace velquor::profile_store {

// Arrays and objects nested this deep (the record itself being the first level) are the most a
// record file may hold.
inline constexpr std::size_t stored_max_depth = 127;

// The text with its final line feed. A text that is not valid UTF-8 anywhere in the record (a path
// above all), or nesting deeper than a record may be read back with, cannot be written:
// PROFILE_STORE "无法保存配置数据。".
Result<std::string> write_stored_text(const Stored& record);

// The room reserved for the text, line feed included: more than it can take, so that making it
// never moves (and so never frees unwiped) a buffer that holds the key.
std::size_t stored_text_room(const Stored& record);

// Reads a record file's plain text by the stored-record rules. On failure, a description for
// programmers; it may quote values of the text, so it is never shown or logged.
tl::expected<Stored, std::string> read_stored_text(std::string_view text);

}  // namespace velquor::profile_store
