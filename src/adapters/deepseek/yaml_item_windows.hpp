#pragma once
// The re-read check of an edit to a long root sequence, one window of items at a time.
//
// When the root is a block sequence whose dashes stand at column 0, each such line starts the
// reading of an item afresh: nothing before it carries into it but anchors (and tag directives,
// which only tags use). So if every byte outside the edited spans is as it was, the text around
// each span, from the dash of the item before it to the dash of the first untouched item after
// it, can be read alone: when each such window reads as the expected items at its place and the
// items between windows are the very values read before, the whole text reads as the expected
// value. Whatever could make a window read differently in its place (anchors or aliases, tags,
// document markers, line breaks other than LF, a window not ending its last line) leaves the
// decision to the full re-read.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "adapters/deepseek/yaml_document.hpp"
#include "adapters/deepseek/yaml_editor.hpp"
#include "adapters/deepseek/yaml_values.hpp"

namespace velquor::adapters::yaml {

// Items [first_item, end_item) of the text before the edits, and the span of text that held them
// then and stands for them now.
struct ItemWindow {
  std::size_t first_item = 0;
  std::size_t end_item = 0;
  ChangedSpan span;
};

class ItemWindows {
 public:
  // Taken before the editor's first edit (else every check falls back), with the document read
  // from the same text.
  ItemWindows(const Editor& editor, const Document& read);

  // The windows around the changed spans of an edited text of `size` bytes, merged where they
  // share items; none when a span reaches outside the items.
  std::optional<std::vector<ItemWindow>> windows(const std::vector<ChangedSpan>& spans, std::size_t size) const;

  // True when the windows show that the edited text reads as `expected`; false when only the
  // full re-read can tell (which decides then, either way). `expected` must be the document
  // given to the constructor, changed since only by Document::apply: items outside the windows
  // are known unchanged by their entries.
  bool read_back(std::string_view text, const std::vector<ChangedSpan>& spans, const Document& expected) const;

 private:
  bool usable_ = false;
  std::size_t original_size_ = 0;
  std::vector<std::size_t> dashes_;      // each item's dash
  std::vector<std::size_t> first_node_;  // each item's first tree node (a pre-order), then the node count
  std::vector<Index> items_;             // each item's value in the document read
  std::vector<std::size_t> anchors_;
  std::size_t counted_ = 0;
};

}  // namespace velquor::adapters::yaml
