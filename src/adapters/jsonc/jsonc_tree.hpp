#pragma once
// Syntax tree of a JSON-with-comments text: every value knows its byte span, every object member
// its key span and its comma, so edits can be made as small text replacements that leave the
// comments, trailing commas and layout around them as they were.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "adapters/jsonc/jsonc_tokens.hpp"
#include "core/json/value.hpp"

namespace velquor::adapters::jsonc {

inline constexpr std::size_t no_position = static_cast<std::size_t>(-1);

enum class NodeKind { object, array, scalar };

struct Member {
  std::string key;  // unescaped
  std::size_t key_begin;
  std::size_t key_end;
  std::size_t value;  // node index
  std::size_t comma;  // offset of the comma after the value, or no_position
};

struct Node {
  NodeKind kind = NodeKind::scalar;
  std::size_t begin = 0;  // first byte of the value
  std::size_t end = 0;    // one past its last byte ('}' / ']' included)
  json::Value scalar;
  std::vector<Member> members;        // objects
  std::vector<std::size_t> elements;  // arrays: node indices
};

struct Tree {
  std::vector<Token> tokens;
  std::vector<Node> nodes;
  std::size_t root = 0;
};

enum class TreeError { syntax, empty };

// Comments and trailing commas are accepted; scalars must be valid JSON scalars. Nesting deeper
// than max_depth is a syntax error, so hostile input cannot exhaust the stack.
tl::expected<Tree, TreeError> parse_tree(std::string_view text, std::size_t max_depth = 512);

// The value model of a node (objects keep the last of repeated keys).
json::Value node_value(const Tree& tree, std::size_t node);

}  // namespace velquor::adapters::jsonc
