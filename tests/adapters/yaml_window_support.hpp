#pragma once
// What the item-window tests and the fuzz target share: changed spans checked against the two
// texts, and what an edited text would read as if each window were read alone in its place.

#include <optional>
#include <string_view>
#include <vector>

#include "adapters/deepseek/yaml_document.hpp"
#include "adapters/deepseek/yaml_editor.hpp"
#include "adapters/deepseek/yaml_item_windows.hpp"

namespace velquor::adapters::testing {

// True when every byte of `edited` outside the spans is the byte of `original` the spans say.
inline bool outside_spans_unchanged(std::string_view original, std::string_view edited,
                                    const std::vector<yaml::ChangedSpan>& spans) {
  std::size_t o = 0;
  std::size_t e = 0;
  for (const yaml::ChangedSpan& span : spans) {
    if (span.original_begin < o || span.begin < e || span.original_end < span.original_begin ||
        span.end < span.begin || span.original_end > original.size() || span.end > edited.size()) {
      return false;
    }
    if (original.substr(o, span.original_begin - o) != edited.substr(e, span.begin - e)) return false;
    o = span.original_end;
    e = span.end;
  }
  return original.substr(o) == edited.substr(e);
}

// The one span between two texts: all but their common start and end.
inline std::vector<yaml::ChangedSpan> span_between(std::string_view original, std::string_view edited) {
  std::size_t start = 0;
  while (start < original.size() && start < edited.size() && original[start] == edited[start]) ++start;
  std::size_t tail = 0;
  while (tail < original.size() - start && tail < edited.size() - start &&
         original[original.size() - 1 - tail] == edited[edited.size() - 1 - tail]) {
    ++tail;
  }
  if (start == original.size() && start == edited.size()) return {};
  return {yaml::ChangedSpan{start, original.size() - tail, start, edited.size() - tail}};
}

// What the edited text would be taken to read as, were each window trusted alone: the document
// read from the original, its root's items outside the windows kept as they are (as a change
// keeps what it does not touch), each window's items as the window reads alone. None when a
// window alone does not read as a sequence.
inline std::optional<yaml::Document> windows_read_alone(const yaml::Document& read, std::string_view edited,
                                                        const std::vector<yaml::ItemWindow>& windows) {
  yaml::Document out = read;
  const std::vector<yaml::Slot> items(read.first_slot(read.root), read.first_slot(read.root) + read.entry(read.root).size);
  std::vector<yaml::Slot> slots;
  std::size_t item = 0;
  for (const yaml::ItemWindow& window : windows) {
    for (; item < window.first_item; ++item) slots.push_back(items[item]);
    const auto alone = yaml::read_yaml(edited.substr(window.span.begin, window.span.end - window.span.begin), nullptr);
    if (!alone || !(alone->is_array() || alone->is_null())) return std::nullopt;
    if (alone->is_array()) {
      for (const json::Value& value : alone->as_array()) slots.push_back(yaml::Slot{0, 0, out.add(value)});
    }
    item = window.end_item;
  }
  for (; item < items.size(); ++item) slots.push_back(items[item]);
  out.root = out.add_collection(json::Kind::array, slots.data(), slots.size());
  return out;
}

}  // namespace velquor::adapters::testing
