#include "adapters/deepseek/yaml_item_windows.hpp"

#include <algorithm>

namespace velquor::adapters::yaml {
namespace {

bool at_line_start(std::string_view text, std::size_t position) { return position == 0 || text[position - 1] == '\n'; }

bool starts_item(std::string_view text, std::size_t dash) {
  return dash < text.size() && text[dash] == '-' &&
         (dash + 1 == text.size() || text[dash + 1] == ' ' || text[dash + 1] == '\n');
}

// A window libyaml reads the same alone as in its place: no anchor, alias or tag, no line break
// but LF (CR, NEL and the Unicode line and paragraph separators break lines for libyaml too), no
// document marker at the start of a line, and its last line ended.
bool reads_alone(std::string_view window, bool ends_text) {
  if (!window.empty() && !starts_item(window, 0)) return false;
  if (!window.empty() && !ends_text && window.back() != '\n') return false;
  bool line_start = true;
  for (std::size_t i = 0; i < window.size(); ++i) {
    const auto c = static_cast<unsigned char>(window[i]);
    if (c == '&' || c == '*' || c == '!' || c == '\r') return false;
    if (c == 0xC2 && i + 1 < window.size() && static_cast<unsigned char>(window[i + 1]) == 0x85) return false;
    if (c == 0xE2 && i + 2 < window.size() && static_cast<unsigned char>(window[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(window[i + 2]) == 0xA8 || static_cast<unsigned char>(window[i + 2]) == 0xA9)) {
      return false;
    }
    if (line_start && (window.substr(i, 3) == "---" || window.substr(i, 3) == "...")) return false;
    line_start = c == '\n';
  }
  return true;
}

}  // namespace

ItemWindows::ItemWindows(const Editor& editor, const Document& read) {
  const Tree& tree = editor.tree();
  const std::string_view text = editor.text();
  if (!editor.changed_spans().empty() || tree.root == no_node || read.root == no_value || read.entry(read.root).kind != json::Kind::array) return;
  const Node& root = tree.nodes[tree.root];
  if (root.kind != NodeKind::sequence || root.flow || root.has_properties || root.tagged || root.children.empty()) return;
  if (read.entry(read.root).size != root.children.size()) return;
  dashes_.reserve(root.children.size());
  for (std::size_t item = 0; item < root.children.size(); ++item) {
    const auto dash = editor.item_dash(tree.root, item);
    if (!dash || !at_line_start(text, *dash) || !starts_item(text, *dash)) return;
    if (!dashes_.empty() && *dash <= dashes_.back()) return;
    dashes_.push_back(*dash);
  }
  first_node_.assign(root.children.begin(), root.children.end());
  first_node_.push_back(tree.nodes.size());
  const Slot* slots = read.first_slot(read.root);
  items_.reserve(root.children.size());
  for (Index i = 0; i < read.entry(read.root).size; ++i) items_.push_back(slots[i].value);
  anchors_ = tree.anchors;
  counted_ = tree.counted;
  original_size_ = text.size();
  usable_ = true;
}

std::optional<std::vector<ItemWindow>> ItemWindows::windows(const std::vector<ChangedSpan>& spans,
                                                            std::size_t size) const {
  if (!usable_) return std::nullopt;
  const std::size_t items = dashes_.size();
  // Where a position of the text before the edits stands now, past the spans that end at it or
  // before it; a window's start is not past one that starts at it (an insertion there is the
  // window's own).
  auto now = [&](std::size_t original, bool window_start) {
    std::ptrdiff_t shift = 0;
    for (const ChangedSpan& span : spans) {
      if (span.original_end > original || (window_start && span.original_begin >= original)) break;
      shift += static_cast<std::ptrdiff_t>(span.end - span.begin) -
               static_cast<std::ptrdiff_t>(span.original_end - span.original_begin);
    }
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(original) + shift);
  };
  std::vector<ItemWindow> found;
  std::vector<std::pair<std::size_t, std::size_t>> covered;  // each window's spans, as they stand now
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const ChangedSpan& span = spans[i];
    // Spans in order, inside both texts.
    if (span.original_begin > span.original_end || span.original_end > original_size_ || span.begin > span.end ||
        span.end > size || (i > 0 && (span.original_begin < spans[i - 1].original_end || span.begin < spans[i - 1].end))) {
      return std::nullopt;
    }
    if (span.original_begin < dashes_.front()) return std::nullopt;
    // From the item before the span (an edit at a dash may belong to the item before it) ...
    std::size_t first = static_cast<std::size_t>(
        std::lower_bound(dashes_.begin(), dashes_.end(), span.original_begin) - dashes_.begin());
    if (first > 0) --first;
    // ... to the first item whose dash the span left as it was.
    const std::size_t end = static_cast<std::size_t>(
        std::lower_bound(dashes_.begin(), dashes_.end(), span.original_end) - dashes_.begin());
    if (!found.empty() && first <= found.back().end_item) {
      found.back().end_item = std::max(found.back().end_item, end);
      covered.back().second = span.end;
    } else {
      found.push_back(ItemWindow{first, end, {}});
      covered.emplace_back(span.begin, span.end);
    }
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    ItemWindow& window = found[i];
    window.span.original_begin = dashes_[window.first_item];
    window.span.original_end = window.end_item < items ? dashes_[window.end_item] : original_size_;
    window.span.begin = now(window.span.original_begin, true);
    window.span.end = window.end_item < items ? now(window.span.original_end, false) : size;
    // Every changed byte lies in a window.
    if (window.span.begin > covered[i].first || window.span.end < covered[i].second || window.span.end > size) {
      return std::nullopt;
    }
  }
  return found;
}

bool ItemWindows::read_back(std::string_view text, const std::vector<ChangedSpan>& spans,
                            const Document& expected) const {
  const auto found = windows(spans, text.size());
  if (!found || expected.root == no_value || expected.entry(expected.root).kind != json::Kind::array) return false;
  const Slot* slots = expected.first_slot(expected.root);
  const Index size = expected.entry(expected.root).size;
  std::size_t counted = counted_;
  Index at = 0;           // the expected item next
  std::size_t item = 0;   // the item read before that is next
  // Items no span touched must be the values read before, unchanged by the edits.
  auto same_until = [&](std::size_t end_item) {
    for (; item < end_item; ++item, ++at) {
      if (at >= size || slots[at].value != items_[item]) return false;
    }
    return true;
  };
  for (const ItemWindow& window : *found) {
    if (!same_until(window.first_item)) return false;
    // An anchor the window held may be named by an alias after it.
    const auto anchor = std::lower_bound(anchors_.begin(), anchors_.end(), window.span.original_begin);
    if (anchor != anchors_.end() && *anchor < window.span.original_end) return false;
    if (!at_line_start(text, window.span.begin)) return false;
    const std::string_view now = text.substr(window.span.begin, window.span.end - window.span.begin);
    if (!reads_alone(now, window.span.end == text.size())) return false;
    const auto read = yaml_items_read_as(now, expected, at);
    if (!read) return false;
    // The node cap over the whole text: the window's nodes before (as the tree holds them, aliases
    // at one, so never more than were counted) give way to those read now.
    counted = counted - (first_node_[window.end_item] - first_node_[window.first_item]) + read->nodes;
    if (counted > max_nodes) return false;
    at += read->items;
    item = window.end_item;
  }
  // No item left means no sequence at all: a text without a document reads as null, not [].
  return same_until(dashes_.size()) && at == size && size > 0;
}

}  // namespace velquor::adapters::yaml
