/*
 * Keeps a YAML text together with the node tree read_document builds from it, and edits the text
 * in place so that comments and layout outside the edited spans survive. Each edit works out byte
 * ranges from the nodes' spans, writes new values as one-line flow text, and passes through
 * splice, which rewrites the text, shifts every node position behind the change and records the
 * change in changed_. The new flow text is then read again on its own by import, and its nodes are
 * grafted into the tree at the splice position, so later edits can find them. member and
 * item_with_id turn a key or an id into a child slot, which the replace and remove methods take.
 * Once a splice is out of range, broken_ is set and every later splice does nothing.
 */
#include "adapters/deepseek/yaml_editor.hpp"

#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/deepseek/yaml_scalar.hpp"
#include "core/text/escape.hpp"

namespace velquor::adapters::yaml {
namespace {

tl::unexpected<AppError> refused() { return tl::unexpected(harness_unsupported_error()); }

// Strings are always written quoted through text::yaml_escapes, so text such as "true" or "12"
// reads back as a string rather than a boolean or number.
void append_string(std::string& out, std::string_view text) { text::append_quoted(out, text, text::yaml_escapes); }

// Writes the value on one line with no spaces after commas or colons, e.g. {"a":[1,null]}; nesting
// is followed by recursion to the value's own depth.
void append_flow(std::string& out, const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::null: out += "null"; return;
    case json::Kind::boolean: out += value.as_bool() ? "true" : "false"; return;
    case json::Kind::number: out += value.number_text(); return;
    case json::Kind::string: append_string(out, value.as_string()); return;
    case json::Kind::array: {
      out += '[';
      bool first = true;
      for (const json::Value& element : value.as_array()) {
        if (!first) out += ',';
        first = false;
        append_flow(out, element);
      }
      out += ']';
      return;
    }
    case json::Kind::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.as_object()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_flow(out, member);
      }
      out += '}';
      return;
    }
  }
}

// A letter or underscore first, then letters, digits, underscores or hyphens: "max-depth"
// qualifies, "9lives" and "a b" do not.
bool is_plain_key_byte(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return true;
  return !first && ((c >= '0' && c <= '9') || c == '-');
}

// A new key is written plain when it is a simple name that reads back as text, else quoted.
std::string key_text(std::string_view key) {
  // The byte rule alone would let "true" or "null" through; plain_scalar_value rejects names that
  // read back as something other than text. An empty key is quoted too.
  bool plain = !key.empty() && plain_scalar_value(key).is_string();
  for (std::size_t i = 0; plain && i < key.size(); ++i) plain = is_plain_key_byte(key[i], i == 0);
  if (plain) return std::string(key);
  std::string out;
  append_string(out, key);
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string flow_text(const json::Value& value) {
  std::string out;
  append_flow(out, value);
  return out;
}

Result<Editor> Editor::open(std::string text) {
  // A '\r' anywhere is refused, so the line helpers and the inserted text only ever deal with '\n'
  // line ends.
  if (text.find('\r') != std::string::npos) return refused();
  Tree tree;
  Document document;
  // The document only validates the text and is dropped; the editor keeps the tree.
  TRY(read_document(text, document, &tree));
  return Editor(std::move(text), std::move(tree));
}

Editor::Editor(std::string text, Tree tree) : text_(std::move(text)), tree_(std::move(tree)) {}

// A block collection without anchor or tag has no start of its own, so it starts where its first
// key or item starts; the item's dash is found separately by dash_of.
std::size_t Editor::begin_of(std::size_t index) const {
  const Node& n = tree_.nodes[index];
  if ((n.kind == NodeKind::mapping || n.kind == NodeKind::sequence) && !n.flow && !n.has_properties &&
      !n.children.empty()) {
    return begin_of(n.children.front());
  }
  return n.begin;
}

// Block collections get no stored end, so the end comes from their last entry or item,
// recursively.
std::size_t Editor::end_of(std::size_t index) const {
  const Node& n = tree_.nodes[index];
  if (n.kind == NodeKind::mapping && !n.flow && !n.children.empty()) return entry_end(n, n.children.size() / 2 - 1);
  if (n.kind == NodeKind::sequence && !n.flow && !n.children.empty()) return end_of(n.children.back());
  return n.end;
}

// Skips blanks, line ends and comments after the key to the byte past its ':'. A '#' right at the
// key's end is not a comment, since YAML needs whitespace before one. For "name :" the key ends at
// 4, the colon stands at 5 and 6 is returned.
std::optional<std::size_t> Editor::colon_after(std::size_t key) const {
  const std::size_t start = end_of(key);
  std::size_t j = start;
  while (j < text_.size()) {
    const char c = text_[j];
    if (is_blank(c) || c == '\n' || c == '\r') {
      ++j;
    } else if (c == '#' && j > start) {
      while (j < text_.size() && text_[j] != '\n') ++j;
    } else {
      break;
    }
  }
  if (j < text_.size() && text_[j] == ':') return j + 1;
  return std::nullopt;
}

// An empty value's position is not its own, so such an entry ends just past its colon, or at its
// key when no colon is found.
std::size_t Editor::entry_end(const Node& mapping, std::size_t entry) const {
  const std::size_t key = mapping.children[2 * entry];
  const std::size_t value = mapping.children[2 * entry + 1];
  if (tree_.nodes[value].empty) return colon_after(key).value_or(end_of(key));
  return end_of(value);
}

std::size_t Editor::line_start(std::size_t position) const {
  // For "a\nbc" and position 3, the '\n' at 1 is found and 2 is returned; on the first line the
  // answer is 0.
  const std::size_t newline = position == 0 ? std::string::npos : text_.rfind('\n', position - 1);
  return newline == std::string::npos ? 0 : newline + 1;
}

std::size_t Editor::line_after(std::size_t position) const {
  // A position already at a line start, like a block scalar's end, is returned as it is rather
  // than moved a further line.
  if (position > 0 && text_[position - 1] == '\n') return position;
  const std::size_t newline = text_.find('\n', position);
  return newline == std::string::npos ? text_.size() : newline + 1;
}

bool Editor::first_on_line(std::size_t position) const {
  for (std::size_t i = line_start(position); i < position; ++i) {
    if (!is_blank(text_[i])) return false;
  }
  return true;
}

// Returns the position of the dash that introduces the item, or none when there is none to find.
std::optional<std::size_t> Editor::dash_of(const Node& sequence, std::size_t item) const {
  const std::size_t index = sequence.children[item];
  const Node& n = tree_.nodes[index];
  // A block sequence item (`- - a`) begins at its own first dash; the item's dash is before it.
  const bool block_sequence = n.kind == NodeKind::sequence && !n.flow;
  // A nested block sequence starts at its own first dash, so the search must start from its begin,
  // not from begin_of.
  std::size_t j = n.empty || block_sequence ? n.begin : begin_of(index);
  while (j > 0 && is_blank(text_[j - 1])) --j;
  // The common case: in "  - a" the item starts at 4, the blank before it is skipped, and the dash
  // at 2 is found.
  if (j > 0 && text_[j - 1] == '-') return j - 1;
  // The item starts on a later line than its dash: find the dash after what comes before it.
  j = item == 0 ? sequence.begin : end_of(sequence.children[item - 1]);
  while (j < text_.size()) {
    const char c = text_[j];
    if (is_blank(c) || c == '\n' || c == '\r') {
      ++j;
    } else if (c == '#') {
      while (j < text_.size() && text_[j] != '\n') ++j;
    } else if ((c == '&' || c == '!') && item == 0) {
      while (j < text_.size() && !is_blank(text_[j]) && text_[j] != '\n') ++j;
    } else {
      break;
    }
  }
  if (j < text_.size() && text_[j] == '-') return j;
  return std::nullopt;
}

// changed_ holds non-overlapping spans sorted by position, each with its current bounds and its
// bounds in the text before any edit.
void Editor::record_change(std::size_t at, std::size_t length, std::size_t inserted) {
  const std::size_t stop = at + length;
  // Where a position outside every span stood first: before it, each span moved it by its growth.
  auto original_of = [&](std::size_t position) {
    std::ptrdiff_t shift = 0;
    for (const ChangedSpan& span : changed_) {
      if (span.end > position) break;
      shift += static_cast<std::ptrdiff_t>(span.end - span.begin) -
               static_cast<std::ptrdiff_t>(span.original_end - span.original_begin);
    }
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(position) - shift);
  };
  // The spans this change overlaps or touches become one with it.
  std::size_t first = 0;
  while (first < changed_.size() && changed_[first].end < at) ++first;
  std::size_t last = first;
  while (last < changed_.size() && changed_[last].begin <= stop) ++last;
  ChangedSpan merged;
  merged.begin = at;
  merged.original_begin = original_of(at);
  std::size_t end = stop;
  merged.original_end = original_of(stop);
  // The merged span reaches out to the outer bounds of the spans it swallows, current and original
  // alike.
  if (first < last) {
    if (changed_[first].begin <= at) {
      merged.begin = changed_[first].begin;
      merged.original_begin = changed_[first].original_begin;
    }
    if (changed_[last - 1].end >= stop) {
      end = changed_[last - 1].end;
      merged.original_end = changed_[last - 1].original_end;
    }
  }
  // Replacing 2 bytes with 5 gives a growth of 3: the merged end and every span after it move by
  // 3.
  const auto growth = static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(length);
  merged.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(end) + growth);
  for (std::size_t i = last; i < changed_.size(); ++i) {
    changed_[i].begin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(changed_[i].begin) + growth);
    changed_[i].end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(changed_[i].end) + growth);
  }
  changed_.erase(changed_.begin() + static_cast<std::ptrdiff_t>(first),
                 changed_.begin() + static_cast<std::ptrdiff_t>(last));
  changed_.insert(changed_.begin() + static_cast<std::ptrdiff_t>(first), merged);
}

void Editor::splice(std::size_t at, std::size_t length, std::string_view replacement) {
  // An out-of-range request marks the editor broken instead of touching the text, and every later
  // splice is then skipped.
  if (broken_ || at > text_.size() || length > text_.size() - at) {
    broken_ = true;
    return;
  }
  record_change(at, length, replacement.size());
  text_.replace(at, length, replacement);
  const std::size_t stop = at + length;
  const auto delta = static_cast<std::ptrdiff_t>(replacement.size()) - static_cast<std::ptrdiff_t>(length);
  auto moved = [&](std::size_t& p) { p = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + delta); };
  // Every node is shifted, including ones no longer linked from a parent. Nodes inside the
  // replaced range keep stale positions; the callers unlink them and import new nodes where a
  // value is written.
  for (Node& n : tree_.nodes) {
    if (n.empty) {
      // A value left out stands before what is inserted at its place: the text after a line's
      // last value goes there.
      if (n.begin > stop || (n.begin == stop && length > 0)) {
        moved(n.begin);
        moved(n.end);
      }
      continue;
    }
    // A node starting at stop moves past inserted text, while an end equal to stop stays put, so
    // text inserted right after a node is not taken into it.
    if (n.begin >= stop) moved(n.begin);
    // A close at stop moves, so an insertion just before ']' or '}' stays inside the brackets.
    if (n.close >= stop && n.flow) moved(n.close);
    if (n.end > stop) moved(n.end);
    if (n.open_end > stop) moved(n.open_end);
  }
}

// The flow text must already have been spliced in at `at`: the reread nodes' spans are relative to
// the flow text, so adding `at` places them in the edited text.
Result<std::size_t> Editor::import(const json::Value& value, std::size_t at) {
  // What value_to_yaml makes of the value: its flow text read by this editor.
  const std::string flow = flow_text(value);
  Tree sub;
  Document values;
  if (!read_document(flow, values, &sub) || sub.root == no_node) return refused();
  const std::size_t base = tree_.nodes.size();
  const std::size_t text_base = tree_.texts.size();
  tree_.texts += sub.texts;
  for (Node& n : sub.nodes) {
    // Texts, children indices and spans are rebased onto the editor's tree before the nodes are
    // appended; the returned index is the reread root's new index.
    n.text_at += text_base;
    n.begin += at;
    n.end += at;
    n.open_end += at;
    n.close += at;
    for (std::size_t& child : n.children) child += base;
    tree_.nodes.push_back(std::move(n));
  }
  return sub.root + base;
}

// The span covers the key as written, which may be quoted, while the stored text is the bare key
// that member compares against.
std::size_t Editor::add_key(std::string_view key, std::size_t at, std::size_t length) {
  Node n;
  n.begin = at;
  n.end = at + length;
  tree_.set_text(n, key);
  tree_.nodes.push_back(std::move(n));
  return tree_.nodes.size() - 1;
}

// Returns the slot of the value in children, not a node index: for [k0,v0,k1,v1] and key k1 it is
// 3. The search runs from the last entry, so a repeated (tagged) key resolves to its last entry,
// the one that gives the member.
std::size_t Editor::member(std::size_t mapping, std::string_view key) const {
  const Node& m = tree_.nodes[mapping];
  for (std::size_t slot = m.children.size(); slot >= 2; slot -= 2) {
    if (tree_.text_of(tree_.nodes[m.children[slot - 2]]) == key) return slot - 1;
  }
  return no_node;
}

bool Editor::holds_no_node(std::size_t value) const { return tree_.nodes[value].empty; }

Status Editor::replace_value_node(std::size_t parent, std::size_t slot, const json::Value& value) {
  const std::string flow = flow_text(value);
  const Node& p = tree_.nodes[parent];
  const bool in_mapping = p.kind == NodeKind::mapping;
  const bool parent_flow = p.flow;
  const std::size_t old = p.children[slot];
  std::size_t at = 0;
  // A value left out gets the flow text after its colon with a space, or a new ": " after the key,
  // or for a sequence item a space and the text at its position; `at` skips the inserted space.
  if (tree_.nodes[old].empty) {
    const std::size_t position = tree_.nodes[old].begin;
    if (in_mapping) {
      const std::size_t key = p.children[slot - 1];
      if (auto colon = colon_after(key)) {
        splice(*colon, 0, " " + flow);
        at = *colon + 1;
      } else {
        const std::size_t key_end = end_of(key);
        splice(key_end, 0, ": " + flow);
        at = key_end + 2;
      }
    } else {
      splice(position, 0, " " + flow);
      at = position + 1;
    }
  } else {
    const std::size_t b = begin_of(old);
    const std::size_t e = end_of(old);
    // A block scalar's span runs to the start of the line after it.
    const std::string suffix = e > b && text_[e - 1] == '\n' ? "\n" : "";
    std::optional<std::size_t> colon;
    if (in_mapping && !parent_flow) colon = colon_after(p.children[slot - 1]);
    // Example: in "a:\n  - x\n" the colon ends at 2 and the value starts at 7, so bytes 2..8
    // become " [1]" and the result is "a: [1]\n"; replacing only from 7 would leave the dash
    // behind and keep a sequence.
    if (colon && *colon <= b && text_.find('\n', *colon) < b) {
      // A value on the lines below its key is replaced from the colon, so the flow text never
      // stands at the key's own indentation.
      splice(*colon, e - *colon, " " + flow + suffix);
      at = *colon + 1;
    } else {
      splice(b, e - b, flow + suffix);
      at = b;
    }
  }
  const std::size_t fresh = TRY(import(value, at));
  tree_.nodes[parent].children[slot] = fresh;
  return {};
}

Status Editor::set_member(std::size_t mapping, std::string_view key, const json::Value& value) {
  if (const std::size_t slot = member(mapping, key); slot != no_node) return replace_value_node(mapping, slot, value);
  const std::string flow = flow_text(value);
  const std::string written_key = key_text(key);
  const Node& m = tree_.nodes[mapping];
  const std::size_t entries = m.children.size() / 2;
  std::size_t key_at = 0;
  // Flow mappings take the new entry after the last one with ", ", or just after the opening brace
  // when empty.
  if (m.flow) {
    if (entries > 0) {
      const std::size_t p = entry_end(m, entries - 1);
      splice(p, 0, ", " + written_key + ": " + flow);
      key_at = p + 2;
    } else {
      const std::size_t p = m.open_end;
      splice(p, 0, written_key + ": " + flow);
      key_at = p;
    }
  } else {
    // A block mapping with no entries has no line to copy indentation from, so it is refused.
    if (entries == 0) return refused();
    const std::size_t first = begin_of(m.children.front());
    // The new line copies the first key's column and goes after the line of the last entry; a text
    // without a final newline gets one first. With the first key at column 2 it reads "  key:
    // value\n".
    const std::size_t indent = first - line_start(first);
    const std::size_t p = line_after(entry_end(m, entries - 1));
    const std::string prefix = p == text_.size() && !text_.empty() && text_.back() != '\n' ? "\n" : "";
    splice(p, 0, prefix + std::string(indent, ' ') + written_key + ": " + flow + "\n");
    key_at = p + prefix.size() + indent;
  }
  const std::size_t key_node = add_key(key, key_at, written_key.size());
  // The value's flow text starts two bytes past the key, after ": ".
  const std::size_t value_node = TRY(import(value, key_at + written_key.size() + 2));
  tree_.nodes[mapping].children.push_back(key_node);
  tree_.nodes[mapping].children.push_back(value_node);
  return {};
}

// Empties a collection in place; a block collection must have at least one child here.
void Editor::make_empty(std::size_t collection) {
  Node& c = tree_.nodes[collection];
  if (c.flow) {
    const std::size_t open_end = c.open_end;
    const std::size_t close = c.close;
    c.children.clear();
    splice(open_end, close - open_end, "");
    return;
  }
  const bool mapping = c.kind == NodeKind::mapping;
  // A block collection is replaced by "{}" or "[]" from its first key or first dash to its end and
  // becomes a flow node. With b = 10 the brackets give open_end 11, close 11 and end 12; an anchor
  // or tag written before it keeps begin.
  std::size_t b = mapping ? begin_of(c.children.front()) : dash_of(c, 0).value_or(begin_of(c.children.front()));
  const std::size_t e = end_of(collection);
  const std::string suffix = e > b && text_[e - 1] == '\n' ? "\n" : "";
  tree_.nodes[collection].children.clear();
  splice(b, e - b, std::string(mapping ? "{}" : "[]") + suffix);
  Node& emptied = tree_.nodes[collection];
  emptied.flow = true;
  if (!emptied.has_properties) emptied.begin = b;
  emptied.open_end = b + 1;
  emptied.close = b + 1;
  emptied.end = b + 2;
}

// Removes every entry with the key, including repeated tagged ones, and does nothing when none
// matches.
Status Editor::remove_member(std::size_t mapping, std::string_view key) {
  std::vector<std::size_t> entries;
  {
    const Node& m = tree_.nodes[mapping];
    for (std::size_t i = 0; i < m.children.size() / 2; ++i) {
      if (tree_.text_of(tree_.nodes[m.children[2 * i]]) == key) entries.push_back(i);
    }
    if (entries.empty()) return {};
    // When all entries go, the mapping becomes {} rather than a block with no lines.
    if (entries.size() == m.children.size() / 2) {
      make_empty(mapping);
      return {};
    }
  }
  // Entries are removed from the last one back, so the indices still pending in entries stay valid
  // after each erase.
  for (std::size_t n = entries.size(); n-- > 0;) {
    const std::size_t i = entries[n];
    const Node& m = tree_.nodes[mapping];
    const std::size_t count = m.children.size() / 2;
    const std::size_t key_begin = begin_of(m.children[2 * i]);
    std::size_t s = 0;
    std::size_t e = 0;
    // In flow text, an entry is cut with the ", " after it, or the last one with the ", " before
    // it.
    if (m.flow) {
      if (i + 1 < count) {
        s = key_begin;
        e = begin_of(m.children[2 * i + 2]);
      } else {
        s = entry_end(m, i - 1);
        e = entry_end(m, i);
      }
    } else if (first_on_line(key_begin)) {
      s = line_start(key_begin);
      e = line_after(entry_end(m, i));
    } else {
      s = key_begin;
      e = i + 1 < count ? begin_of(m.children[2 * i + 2]) : line_after(entry_end(m, i));
    }
    auto& children = tree_.nodes[mapping].children;
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(2 * i), children.begin() + static_cast<std::ptrdiff_t>(2 * i + 2));
    splice(s, e - s, "");
  }
  return {};
}

// Compares the texts the reader keeps for string `id` values, so only string ids match; items that
// are not mappings or have no id are skipped. Returns the item's position in the sequence.
std::size_t Editor::item_with_id(std::size_t sequence, std::string_view id) const {
  const Node& s = tree_.nodes[sequence];
  for (std::size_t i = 0; i < s.children.size(); ++i) {
    const std::size_t item = s.children[i];
    if (tree_.nodes[item].kind != NodeKind::mapping) continue;
    const std::size_t slot = member(item, "id");
    if (slot == no_node) continue;
    if (tree_.text_of(tree_.nodes[tree_.nodes[item].children[slot]]) == id) return i;
  }
  return no_node;
}

// An item is replaced like a member, with the item's position as the slot.
Status Editor::replace_item(std::size_t sequence, std::size_t item, const json::Value& value) {
  return replace_value_node(sequence, item, value);
}

Status Editor::remove_item(std::size_t sequence, std::size_t item) {
  const Node& s = tree_.nodes[sequence];
  const std::size_t count = s.children.size();
  // The only item goes by emptying the sequence into [].
  if (count == 1) {
    make_empty(sequence);
    return {};
  }
  std::size_t from = 0;
  std::size_t to = 0;
  // Flow items are cut with the separator after them, or the last one with the separator before
  // it.
  if (s.flow) {
    if (item + 1 < count) {
      from = begin_of(s.children[item]);
      to = begin_of(s.children[item + 1]);
    } else {
      from = end_of(s.children[item - 1]);
      to = end_of(s.children[item]);
    }
  } else {
    const auto dash = dash_of(s, item);
    if (!dash) return refused();
    const Node& n = tree_.nodes[s.children[item]];
    // An item left out ends right after its dash.
    const std::size_t item_end = n.empty ? *dash + 1 : end_of(s.children[item]);
    // A dash first on its line loses whole lines; a dash after other text, as in "- - a", is cut
    // up to the next item's dash or the line's end.
    if (first_on_line(*dash)) {
      from = line_start(*dash);
      to = line_after(item_end);
    } else {
      from = *dash;
      std::optional<std::size_t> next;
      if (item + 1 < count) next = dash_of(s, item + 1);
      to = next ? *next : line_after(item_end);
    }
  }
  auto& children = tree_.nodes[sequence].children;
  children.erase(children.begin() + static_cast<std::ptrdiff_t>(item));
  splice(from, to - from, "");
  return {};
}

Status Editor::append_item(std::size_t sequence, const json::Value& value) {
  const std::string flow = flow_text(value);
  const Node& s = tree_.nodes[sequence];
  std::size_t at = 0;
  // Flow sequences take the item after the last one with ", ", or right after '[' when empty.
  if (s.flow) {
    if (!s.children.empty()) {
      const std::size_t p = end_of(s.children.back());
      splice(p, 0, ", " + flow);
      at = p + 2;
    } else {
      splice(s.open_end, 0, flow);
      at = s.open_end;
    }
  } else {
    if (s.children.empty()) return refused();
    const auto first_dash = dash_of(s, 0);
    const auto last_dash = dash_of(s, s.children.size() - 1);
    if (!first_dash || !last_dash) return refused();
    // The new item copies the first dash's column and goes on a new line after the last item,
    // which ends after its dash when it was left out; `at` points past "- ".
    const std::size_t indent = *first_dash - line_start(*first_dash);
    const Node& last = tree_.nodes[s.children.back()];
    const std::size_t p = line_after(last.empty ? *last_dash + 1 : end_of(s.children.back()));
    const std::string prefix = p == text_.size() && !text_.empty() && text_.back() != '\n' ? "\n" : "";
    splice(p, 0, prefix + std::string(indent, ' ') + "- " + flow + "\n");
    at = p + prefix.size() + indent + 2;
  }
  const std::size_t fresh = TRY(import(value, at));
  tree_.nodes[sequence].children.push_back(fresh);
  return {};
}

}  // namespace velquor::adapters::yaml
