#pragma once
// One YAML document read from libyaml's events into its values (yaml_values.hpp) and, for the
// editor, into a tree of nodes that know their byte spans in the text. Built from the event
// stream with an explicit stack, never by recursion; an alias shares its anchor's values, but
// every node it stands for counts against the same cap as the nodes written out, so a few lines
// of anchors cannot become millions of values (for the readers that expand them).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/deepseek/yaml_values.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters::yaml {

inline constexpr std::size_t max_depth = 100;
inline constexpr std::size_t max_nodes = 1'000'000;
inline constexpr std::size_t no_node = static_cast<std::size_t>(-1);

enum class NodeKind : std::uint8_t { scalar, mapping, sequence, alias };

// A file of a megabyte has some hundred thousand nodes: a node holds no text or allocation of its
// own besides its children.
struct Node {
  NodeKind kind = NodeKind::scalar;
  bool flow = false;          // collections written in brackets
  bool block_scalar = false;  // literal or folded scalars
  bool empty = false;         // a zero-width scalar (a value left out); its position is not its own
  bool tagged = false;        // written with a tag that makes a tagged node
  bool has_properties = false;  // block collections: begin is the anchor or tag, else the first child's
  bool has_text = false;      // see Tree::text_of
  std::size_t begin = 0;      // first byte, anchor and tag included (block collections: see above)
  std::size_t end = 0;        // one past the last byte: scalars and aliases; flow collections after
                              // the closing bracket; block scalars at the start of the line after
  std::size_t open_end = 0;   // flow collections: after the opening bracket
  std::size_t close = 0;      // flow collections: the closing bracket
  std::size_t text_at = 0;    // the node's text in Tree::texts
  std::size_t text_length = 0;
  std::vector<std::size_t> children;  // mappings: key, value, key, value ...; sequences: items
};

struct Tree {
  std::vector<Node> nodes;
  std::string texts;           // the nodes' texts, one after another
  std::size_t root = no_node;  // none for a text without a document
  std::size_t counted = 0;     // the nodes read counted against max_nodes (aliases at their anchor's size)
  std::vector<std::size_t> anchors;  // where each anchor stands, in the order of the text

  // Mapping keys and the values of `id` keys, when they are strings; none for other nodes.
  std::optional<std::string_view> text_of(const Node& node) const {
    if (!node.has_text) return std::nullopt;
    return std::string_view(texts).substr(node.text_at, node.text_length);
  }
  void set_text(Node& node, std::string_view text) {
    node.has_text = true;
    node.text_at = texts.size();
    node.text_length = text.size();
    texts.append(text);
  }
};

// The text as one document (none: null) into `document` (which starts empty); with a tree, its
// nodes as well. Every refusal is the Harness adapter's one error.
Status read_document(std::string_view text, Document& document, Tree* tree);
// The same, as a value.
Result<json::Value> read_yaml(std::string_view text, Tree* tree);

// Whether read_yaml would accept the text and read exactly the expected value, decided from the
// events as they stream, without building the value: true or false; none for the texts only the
// full reader can judge (tags that wrap a node, tagged keys, which may repeat).
std::optional<bool> yaml_reads_as(std::string_view text, const Document& expected);
std::optional<bool> yaml_reads_as(std::string_view text, const json::Value& expected);

// A text read alone as a run of the expected root array's items, from the one at `from` on: how
// many items it held and how many nodes it counted, when they are exactly those items; none when
// they are not, or only the full reader can judge. A text without a document holds no items.
struct ItemsRead {
  Index items = 0;
  std::size_t nodes = 0;
};
std::optional<ItemsRead> yaml_items_read_as(std::string_view text, const Document& expected, Index from);

}  // namespace velquor::adapters::yaml
