/*
 * Reads the first line of a rollout file, rewrites its provider to another at the same byte
 * length, and writes only the changed bytes back in place. read_session_header produces the line.
 * rewrite_session_header checks that the line is this thread's session_meta record, finds the
 * single unescaped key and pads the new literal with spaces, then parses the result again to prove
 * that nothing else changed. write_session_header and write_session_change recheck the file's
 * bytes, by direct comparison or by hash, and then write the differing range through
 * write_range_in_place, which puts the old bytes back on failure. keeping_times restores the
 * file's times afterwards, and one static test hook can make any header write fail.
 */
#include "infrastructure/codex_sessions/session_header.hpp"

#include <algorithm>
#include <array>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/sha256_hex.hpp"
#include "infrastructure/codex_sessions/rollout_file.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"

namespace velquor::codex_sessions {

namespace {

// The key with its quotes, so a match cannot start in the middle of another key; its length is
// also how far the value search skips past the match.
constexpr std::string_view quoted_key = "\"model_provider\"";
constexpr std::size_t read_chunk = 8 * 1024;

// A function-local static, so the hook set by set_header_write_fault_for_testing is shared by
// every write; it starts empty, which means no fault.
HeaderWriteFault& write_fault() {
  static HeaderWriteFault fault;
  return fault;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The provider member of a parsed header, when the header has the shape of a session record
// for this thread.
json::Value* header_provider(json::Value& header, std::string_view thread_id) {
  // Gives nullptr unless type is the string session_meta and payload is an object whose id equals
  // thread_id and whose model_provider is a string; callers treat nullptr as the conflict.
  const json::Value* type = header.find("type");
  json::Value* payload = header.find("payload");
  if (type == nullptr || !type->is_string() || type->as_string() != "session_meta") return nullptr;
  if (payload == nullptr || !payload->is_object()) return nullptr;
  const json::Value* id = payload->find("id");
  json::Value* provider = payload->find("model_provider");
  if (id == nullptr || !id->is_string() || id->as_string() != thread_id) return nullptr;
  if (provider == nullptr || !provider->is_string()) return nullptr;
  return provider;
}

// The JSON-escaped, quoted form of text as it would appear in the line; comparing the lengths of
// these literals decides whether a value fits.
std::string string_literal(std::string_view text) {
  std::string literal;
  json::write_string(literal, text);
  return literal;
}

}  // namespace

void set_header_write_fault_for_testing(HeaderWriteFault fault) { write_fault() = std::move(fault); }

Result<std::string> read_session_header(const std::filesystem::path& path) {
  auto file = RolloutFile::open(path, RolloutFile::Access::read);
  if (!file) return session_failure();
  return read_session_header(*file);
}

Result<std::string> read_session_header(RolloutFile& file) {
  std::string header;
  std::array<char, read_chunk> buffer{};
  // Reads in 8 KB chunks from wherever the header so far ends. Example: a first line of 10000
  // bytes takes a full 8192-byte chunk with no line feed, then a chunk whose line feed sits at
  // 1807, for 8192 + 1808 bytes. A short chunk with no line feed is the end of the file; it and
  // the limit both end in header_incomplete.
  while (header.size() < max_header_bytes) {
    const std::size_t wanted = std::min(read_chunk, max_header_bytes - header.size());
    auto got = file.read_at(header.size(), buffer.data(), wanted);
    if (!got) return session_failure();
    const std::string_view chunk(buffer.data(), *got);
    if (const auto line_end = chunk.find('\n'); line_end != std::string_view::npos) {
      header.append(chunk.substr(0, line_end + 1));
      return header;
    }
    header.append(chunk);
    if (*got < wanted) break;  // end of the file
  }
  return session_failure(SessionFailure::header_incomplete);
}

std::vector<std::size_t> find_unescaped_key(std::string_view line) {
  std::vector<std::size_t> offsets;
  // A match is kept only when an even number of backslashes comes before it. An odd count means
  // its opening quote is escaped, so the text lies inside some string value; an even count means
  // the backslashes only escape each other.
  for (std::size_t at = line.find(quoted_key); at != std::string_view::npos; at = line.find(quoted_key, at + 1)) {
    std::size_t backslashes = 0;
    while (backslashes < at && line[at - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) offsets.push_back(at);
  }
  return offsets;
}

Result<std::string> rewrite_session_header(std::string_view header, std::string_view thread_id,
                                           std::string_view new_provider) {
  auto parsed = json::read(header);
  if (!parsed) return session_failure();
  return rewrite_session_header(header, std::move(*parsed), thread_id, new_provider);
}

Result<std::string> rewrite_session_header(std::string_view header, json::Value parsed, std::string_view thread_id,
                                           std::string_view new_provider) {
  if (!parsed.is_object()) return session_failure();
  json::Value* provider = header_provider(parsed, thread_id);
  if (provider == nullptr) return session_failure();
  const std::string old_provider = provider->as_string();
  // An unchanged provider returns the header byte for byte, so the write that follows finds
  // nothing to change and writes nothing.
  if (old_provider == new_provider) return std::string(header);

  const auto offsets = find_unescaped_key(header);
  // Zero matches, or more than one, leave unclear which bytes hold the parsed value, so both cases
  // are refused.
  if (offsets.size() != 1) return session_failure();
  // From the end of the key, skip JSON whitespace, require the colon, then skip whitespace again
  // to reach the value.
  std::size_t at = offsets.front() + quoted_key.size();
  while (at < header.size() && is_json_space(header[at])) ++at;
  if (at >= header.size() || header[at] != ':') return session_failure();
  ++at;
  while (at < header.size() && is_json_space(header[at])) ++at;

  const std::size_t value_start = at;
  const std::string old_literal = string_literal(old_provider);
  // The value must be the old provider spelled exactly as json::write_string spells it; any other
  // escaping of the same text is refused.
  if (header.substr(value_start, old_literal.size()) != old_literal) return session_failure();
  // The span also takes in the whitespace after the value, which can be reused. Example: in
  // "model_provider":"openai" , the span is the 8-byte literal plus one space, 9 bytes.
  std::size_t span_end = value_start + old_literal.size();
  while (span_end < header.size() && is_json_space(header[span_end])) ++span_end;

  const std::string new_literal = string_literal(new_provider);
  // Example: with an 8-byte span ("openai"), "abc" fits and is followed by three spaces, while
  // "openrouter", at 12 bytes, gives value_does_not_fit.
  if (new_literal.size() > span_end - value_start) return session_failure(SessionFailure::value_does_not_fit);

  // Blanking the whole span before writing the new literal keeps the line's length and every byte
  // outside the span unchanged.
  std::string rewritten(header);
  std::fill(rewritten.begin() + static_cast<std::ptrdiff_t>(value_start),
            rewritten.begin() + static_cast<std::ptrdiff_t>(span_end), ' ');
  rewritten.replace(value_start, new_literal.size(), new_literal);

  // The line must mean exactly what it meant, with only the provider changed.
  *provider = json::Value(std::string(new_provider));
  auto check = json::read(rewritten);
  if (!check || *check != parsed) return session_failure();
  return rewritten;
}

Status write_session_header(const std::filesystem::path& path, std::string_view expected,
                            std::string_view replacement) {
  if (expected.size() != replacement.size()) return session_failure();
  auto file = RolloutFile::open(path, RolloutFile::Access::read_write);
  if (!file) return session_failure();
  return write_session_header(*file, expected, replacement);
}

namespace {

// Writes `replacement` over `current`, the bytes at `offset`, and with `flush` flushes them; any
// failure puts `current` back on the spot (a failure of that repair changes nothing further).
Status write_range_in_place(RolloutFile& file, std::uint64_t offset, std::string_view current,
                            std::string_view replacement, bool flush) {
  if (current == replacement) return {};
  // The test hook is asked before the write, so a faulted write has changed nothing yet. On any
  // failure the old bytes are written back and synced with their results ignored, and the caller
  // still gets the conflict.
  const bool faulted = write_fault() && write_fault()(file.path());
  if (faulted || !file.write_at(offset, replacement) || (flush && !file.sync())) {
    (void)file.write_at(offset, current);
    (void)file.sync();
    return session_failure();
  }
  return {};
}

// Runs `write` and sets the file's times back to what they were before it, unless the file grew
// meanwhile: then Codex wrote to it, and its write time must stand.
template <typename Write>
Status keeping_times(RolloutFile& file, Write&& write) {
  // The stamp is taken before the write so its times can be put back; a failed write is returned
  // as it is, and the times are not touched.
  const auto before = file.stamp();
  if (!before) return session_failure();
  if (auto written = write(*before); !written) return written;
  const auto after = file.stamp();
  if (!after) return session_failure();
  // Equal sizes mean nothing was appended during the write, so the old access and write times go
  // back; a file that grew keeps the times its writer left.
  if (after->size == before->size && !file.restore_times(*before)) return session_failure();
  return {};
}

}  // namespace

Status write_session_header(RolloutFile& file, std::string_view expected, std::string_view replacement) {
  if (expected.size() != replacement.size()) return session_failure();
  // Rereads the file's first bytes and writes nothing unless they still equal expected byte for
  // byte, so a header changed meanwhile is the conflict.
  return keeping_times(file, [&](const RolloutStamp&) -> Status {
    std::string current(expected.size(), '\0');
    auto got = file.read_at(0, current.data(), current.size());
    if (!got || *got != current.size() || current != expected) return session_failure();

    // first and last bound the range that differs. Example: replacing "openai" by "abc" and three
    // spaces writes seven bytes and spares only the shared opening quote.
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), replacement.begin());
    const std::size_t first = static_cast<std::size_t>(mismatch.first - expected.begin());
    std::size_t last = expected.size();
    while (last > first && expected[last - 1] == replacement[last - 1]) --last;
    return write_range_in_place(file, first, expected.substr(first, last - first),
                                replacement.substr(first, last - first), true);
  });
}

Status write_session_change(RolloutFile& file, const Change& change, HeaderVersion from, HeaderVersion to) {
  return keeping_times(file, [&](const RolloutStamp& stamp) -> Status {
    // A file shorter than the recorded header cannot hold it; otherwise its first header_length
    // bytes must hash to the from version before anything is written.
    if (stamp.size < change.header_length) return session_failure();
    std::string current(change.header_length, '\0');
    auto got = file.read_at(0, current.data(), current.size());
    if (!got || *got != current.size() || sha256_hex(current) != header_sha256(change, from)) {
      return session_failure();
    }
    return write_range_in_place(file, change.range_offset, range_bytes(change, from), range_bytes(change, to), false);
  });
}

}  // namespace velquor::codex_sessions
