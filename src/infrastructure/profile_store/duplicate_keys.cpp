#include "infrastructure/profile_store/duplicate_keys.hpp"

#include <set>

#include "core/json/reader.hpp"

namespace velquor::profile_store {

namespace {

struct Frame {
  bool is_object = false;
  std::set<std::string, std::less<>> keys;  // objects: keys met so far
  std::string key;                          // objects: the key whose value comes next
  std::size_t index = 0;                    // arrays: the index of the value that comes next
  bool expect_key = false;                  // objects: a string here is a key
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the string token that starts with the quotation mark at `start`.
std::size_t string_end(std::string_view text, std::size_t start) {
  std::size_t pos = start + 1;
  while (pos < text.size() && text[pos] != '"') pos += text[pos] == '\\' ? 2 : 1;
  return pos + 1;
}

std::string decode_key(std::string_view token) {
  const std::string_view inner = token.substr(1, token.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  auto decoded = json::read(token);
  return decoded && decoded->is_string() ? decoded->as_string() : std::string(inner);
}

std::vector<PathStep> path_of(const std::vector<Frame>& stack) {
  std::vector<PathStep> path;
  path.reserve(stack.size());
  for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
    if (stack[i].is_object) {
      path.emplace_back(stack[i].key);
    } else {
      path.emplace_back(stack[i].index);
    }
  }
  return path;
}

}  // namespace

std::vector<DuplicateKey> find_duplicate_keys(std::string_view text) {
  std::vector<DuplicateKey> found;
  std::vector<Frame> stack;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_space(c) || c == ':') {
      ++pos;
    } else if (c == '{' || c == '[') {
      Frame frame;
      frame.is_object = c == '{';
      frame.expect_key = frame.is_object;
      stack.push_back(std::move(frame));
      ++pos;
    } else if (c == '}' || c == ']') {
      stack.pop_back();
      ++pos;
    } else if (c == ',') {
      if (!stack.empty()) {
        if (stack.back().is_object) {
          stack.back().expect_key = true;
        } else {
          ++stack.back().index;
        }
      }
      ++pos;
    } else if (c == '"') {
      const std::size_t end = string_end(text, pos);
      if (!stack.empty() && stack.back().is_object && stack.back().expect_key) {
        Frame& frame = stack.back();
        frame.key = decode_key(text.substr(pos, end - pos));
        frame.expect_key = false;
        // The path leads to the object itself, so the innermost frame's key is not part of it.
        if (!frame.keys.insert(frame.key).second) found.push_back({path_of(stack), frame.key});
      }
      pos = end;
    } else {
      // A number or a literal: runs to the next delimiter.
      while (pos < text.size() && !is_space(text[pos]) && text[pos] != ',' && text[pos] != '}' && text[pos] != ']') {
        ++pos;
      }
    }
  }
  return found;
}

}  // namespace velquor::profile_store
