#pragma once
// One YAML document read from libyaml's events into the value model and, for the editor, into a
// tree of nodes that know their byte spans in the text. Built from the event stream with an
// explicit stack, never by recursion; aliases expand, but every node they copy counts against the
// same cap as the nodes written out, so a few lines of anchors cannot become millions of values.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters::yaml {

inline constexpr std::size_t max_depth = 100;
inline constexpr std::size_t max_nodes = 1'000'000;
inline constexpr std::size_t no_node = static_cast<std::size_t>(-1);

enum class NodeKind { scalar, mapping, sequence, alias };

struct Node {
  NodeKind kind = NodeKind::scalar;
  bool flow = false;          // collections written in brackets
  bool block_scalar = false;  // literal or folded scalars
  bool empty = false;         // a zero-width scalar (a value left out); its position is not its own
  bool tagged = false;        // written with a tag that makes a tagged node
  std::size_t begin = 0;      // first byte, anchor and tag included (block collections: see below)
  std::size_t end = 0;        // one past the last byte: scalars and aliases; flow collections after
                              // the closing bracket; block scalars at the start of the line after
  std::size_t open_end = 0;   // flow collections: after the opening bracket
  std::size_t close = 0;      // flow collections: the closing bracket
  bool has_properties = false;  // block collections: begin is the anchor or tag, else the first child's
  std::optional<std::string> text;  // mapping keys and the values of `id` keys, when they are strings
  std::vector<std::size_t> children;  // mappings: key, value, key, value ...; sequences: items
};

struct Tree {
  std::vector<Node> nodes;
  std::size_t root = no_node;  // none for a text without a document
};

// The text as one document (none: null); with a tree, its nodes as well. Every refusal is the
// Harness adapter's one error.
Result<json::Value> read_yaml(std::string_view text, Tree* tree);

// Whether read_yaml would accept the text and read exactly the expected value, decided from the
// events as they stream, without building the value: true or false; none for the texts only the
// full reader can judge (tags that wrap a node, tagged keys, which may repeat).
std::optional<bool> yaml_reads_as(std::string_view text, const json::Value& expected);

}  // namespace velquor::adapters::yaml
