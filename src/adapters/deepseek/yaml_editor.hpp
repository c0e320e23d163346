#pragma once
// A lossless YAML editor: the text and the byte spans of its nodes, edited as small splices of
// the text, so every byte outside a changed value stays as it was by construction. Values are
// written as JSON flow text (strings double-quoted with escapes YAML reads back the same); new
// entries take the indentation of their mapping's first key, new items that of the first item;
// an emptied mapping or sequence is written {} or []. The editor does not prove its result: the
// caller reads the text back and compares it with what the changes should give.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/field_change.hpp"

#include "adapters/deepseek/yaml_document.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters::yaml {

// The value as YAML flow text: compact JSON, with the characters YAML would not read back the
// same inside double quotes (DEL, C1 controls, line and paragraph separators, U+FFFE/U+FFFF)
// escaped too.
std::string flow_text(const json::Value& value);

// A part of the text the edits replaced: where it stood in the text first given to the editor,
// and where its replacement stands now. Every byte outside these spans is as it was.
struct ChangedSpan {
  std::size_t original_begin = 0;
  std::size_t original_end = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
};

class Editor {
 public:
  // The text must have LF line breaks and no byte-order mark: a CR left after CR LF pairs were
  // made LF breaks a line for YAML but not for the editor's line logic, and is refused.
  static Result<Editor> open(std::string text);
  // Uses a tree read from this very text.
  Editor(std::string text, Tree tree);

  std::size_t root() const { return tree_.root; }
  const Node& node(std::size_t index) const { return tree_.nodes[index]; }
  const Tree& tree() const { return tree_; }
  const std::string& text() const { return text_; }
  // The edited text, handed over: the editor is left without it.
  std::string take_text() { return std::move(text_); }
  // In the order of the text, none overlapping or touching another.
  const std::vector<ChangedSpan>& changed_spans() const { return changed_; }
  // Set when an edit fell outside the text (the tree no longer fitted it): nothing was written
  // then, and the result must be refused.
  bool broken() const { return broken_; }
  // A block sequence's item: where its dash stands, if it can be found.
  std::optional<std::size_t> item_dash(std::size_t sequence, std::size_t item) const {
    return dash_of(tree_.nodes[sequence], item);
  }

  // Mappings: the value node of the key's last entry, or no_node.
  std::size_t member(std::size_t mapping, std::string_view key) const;
  // Sets the key's last entry to the value, or appends an entry.
  Status set_member(std::size_t mapping, std::string_view key, const json::Value& value);
  // Removes every entry of the key.
  Status remove_member(std::size_t mapping, std::string_view key);
  // True for a value left out (`key:` with nothing after it).
  bool holds_no_node(std::size_t value) const;

  // Sequences: the first item that is a mapping whose `id` is the string id, or no_node.
  std::size_t item_with_id(std::size_t sequence, std::string_view id) const;
  Status replace_item(std::size_t sequence, std::size_t item, const json::Value& value);
  Status remove_item(std::size_t sequence, std::size_t item);
  Status append_item(std::size_t sequence, const json::Value& value);

 private:
  std::size_t begin_of(std::size_t index) const;
  std::size_t end_of(std::size_t index) const;
  std::size_t entry_end(const Node& mapping, std::size_t entry) const;
  std::optional<std::size_t> colon_after(std::size_t key) const;
  std::size_t line_after(std::size_t position) const;
  std::size_t line_start(std::size_t position) const;
  bool first_on_line(std::size_t position) const;
  std::optional<std::size_t> dash_of(const Node& sequence, std::size_t item) const;

  void splice(std::size_t at, std::size_t length, std::string_view replacement);
  void record_change(std::size_t at, std::size_t length, std::size_t inserted);
  // Parses the value's flow text inserted at `at` and adds its nodes; the root's index.
  Result<std::size_t> import(const json::Value& value, std::size_t at);
  std::size_t add_key(std::string_view key, std::size_t at, std::size_t length);
  Status replace_value_node(std::size_t parent, std::size_t child_slot, const json::Value& value);
  void make_empty(std::size_t collection);

  std::string text_;
  Tree tree_;
  std::vector<ChangedSpan> changed_;
  bool broken_ = false;
};

}  // namespace velquor::adapters::yaml

namespace velquor::adapters {

// apply_harness_edit on a text already read into `expected` and `tree` (one pass of the reader).
Result<std::string> apply_harness_opened(std::string text, yaml::Document expected, yaml::Tree tree,
                                         const std::vector<FieldChange>& changes, bool revert);

}  // namespace velquor::adapters
