/*
 * Changes members of a JSONC object by splicing text into the original file, so that comments,
 * layout and untouched members stay exactly as written. Editor walks a parsed Tree of nodes with
 * byte offsets and plans each change as a list of Edits, plus members to insert into each object.
 * It then applies them all in one pass in result. A change that collides with something the batch
 * already edits is refused by plan_change. edit_jsonc_fields then applies the batch, parses the
 * new text and plans that change again on the fresh tree.
 */
#include "adapters/jsonc/jsonc_editor.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include "core/json/writer.hpp"

namespace velquor::adapters::jsonc {
namespace {

// This message is used when a key path crosses a non-object or is empty.
constexpr std::string_view not_an_object = "待修改字段的结构不是对象，请先检查配置原文。";

// Replaces length bytes starting at offset in the original text with text. A length of 0 is a pure
// insertion.
struct Edit {
  std::size_t offset;
  std::size_t length;
  std::string text;
};

// Walks back to just after the previous line feed, or to offset 0.
std::size_t line_start(std::string_view text, std::size_t offset) {
  while (offset > 0 && text[offset - 1] != '\n') --offset;
  return offset;
}

// The spaces and tabs at the start of the line that holds offset, whatever the offset's position
// within that line.
std::string line_indentation(std::string_view text, std::size_t offset) {
  std::size_t start = line_start(text, offset);
  std::size_t end = start;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return std::string(text.substr(start, end - start));
}

// True when only spaces or tabs come before offset on its line.
bool first_on_line(std::string_view text, std::size_t offset) {
  for (std::size_t i = line_start(text, offset); i < offset; ++i) {
    if (text[i] != ' ' && text[i] != '\t') return false;
  }
  return true;
}

// An empty text counts as blank.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// From offset, past blanks and comments that end on this line: the offset of the line feed
// that ends the line, text.size() at the end, or nothing when something else follows first.
std::optional<std::size_t> end_of_line(std::string_view text, std::size_t offset) {
  std::size_t i = offset;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '\n') {
      return i;
    } else if (text.substr(i, 2) == "//") {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (text.substr(i, 2) == "/*") {
      std::size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos || text.substr(i, close - i).find('\n') != std::string_view::npos) {
        return std::nullopt;
      }
      i = close + 2;
    } else {
      return std::nullopt;
    }
  }
  return text.size();
}

// With indent "" and unit "  ", {"a":[1,2]} gives {"a": [1, 2]} on one line. In multi-line layout
// each member and item goes on its own line, one unit deeper than the bracket that holds it.
void format_into(std::string& out, const json::Value& value, const Layout& layout, const std::string& indent) {
  switch (value.kind()) {
    case json::Kind::array: {
      const auto& array = value.as_array();
      if (array.empty()) {
        out += "[]";
        return;
      }
      const std::string inner = indent + layout.indent_unit;
      out += '[';
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (i > 0) out += ',';
        if (layout.multi_line) {
          out += '\n';
          out += inner;
        } else if (i > 0) {
          out += ' ';
        }
        format_into(out, array[i], layout, inner);
      }
      if (layout.multi_line) {
        out += '\n';
        out += indent;
      }
      out += ']';
      return;
    }
    case json::Kind::object: {
      const auto& object = value.as_object();
      if (object.empty()) {
        out += "{}";
        return;
      }
      const std::string inner = indent + layout.indent_unit;
      out += '{';
      bool first = true;
      for (const auto& [key, member] : object) {
        if (!first) out += ',';
        if (layout.multi_line) {
          out += '\n';
          out += inner;
        } else if (!first) {
          out += ' ';
        }
        first = false;
        json::write_string(out, key);
        out += ": ";
        format_into(out, member, layout, inner);
      }
      if (layout.multi_line) {
        out += '\n';
        out += indent;
      }
      out += '}';
      return;
    }
    // Scalars are written compactly, whatever the layout.
    default:
      json::write_compact(out, value);
  }
}

// Wraps the value in one object for each remaining key, innermost first. With path [a,b,c], from 1
// and value 5, the result is {"b":{"c":5}}.
json::Value nest(const KeyPath& path, std::size_t from, const json::Value& value) {
  json::Value result = value;
  for (std::size_t i = path.size(); i > from; --i) {
    json::Object object;
    object.emplace(path[i - 1], std::move(result));
    result = json::Value(std::move(object));
  }
  return result;
}

struct PendingInsert {
  std::vector<std::pair<std::string, json::Value>> members;  // in the order they were asked for
};

// Plans the edits of many changes against one tree, so a large file is not parsed again for
// every change. A change that touches what an earlier change of the batch already edits (the same
// span, or an object whose members an earlier change added or removed) is not planned: the caller
// applies what was planned, parses the result and plans it there.
class Editor {
 public:
  // The indentation unit is detected once, from the text this Editor was given.
  Editor(std::string_view text, const Tree& tree) : text_(text), tree_(tree) { unit_ = detect_indent_unit(); }

  // False on a conflict with an earlier change of the batch; nothing of this change is kept then.
  Result<bool> plan_change(const KeyPath& path, const std::optional<json::Value>& value, const KeptObjects& kept) {
    // Each call starts an empty change. On a false result, nothing planned for this change reaches
    // the batch.
    change_ = Batch();
    conflict_ = false;
    TRY(plan(tree_.root, path, 0, value, kept));
    if (conflict_ || conflicts_with_batch()) return false;
    // Only a change without a conflict is moved into the batch. Counts for the same node add up,
    // and inserted members keep their order.
    for (Edit& edit : change_.edits) batch_.edits.push_back(std::move(edit));
    for (auto& [node, count] : change_.removed) batch_.removed[node] += count;
    for (auto& [node, insert] : change_.inserts) {
      auto& members = batch_.inserts[node].members;
      for (auto& member : insert.members) members.push_back(std::move(member));
    }
    return true;
  }

  bool empty() const { return batch_.edits.empty() && batch_.inserts.empty(); }

  // The insertions are turned into edits only here, so members added to one object by several
  // changes are laid out together.
  std::string result() const {
    std::vector<Edit> edits = batch_.edits;
    for (const auto& [node, insert] : batch_.inserts) insert_edits(tree_.nodes[node], insert.members, edits);
    // The sort is stable, so two edits at one offset keep the order they were planned in. One
    // example is the comma at the end of the last value and the members inserted right there:
    // applied from the back, the comma ends up in front of them.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
    std::string out(text_);
    // Edits are applied from the highest offset down, so each offset still refers to the original
    // text when its edit is applied.
    for (std::size_t i = edits.size(); i > 0; --i) {
      const Edit& edit = edits[i - 1];
      out.replace(edit.offset, edit.length, edit.text);
    }
    return out;
  }

 private:
  struct Batch {
    std::vector<Edit> edits;
    std::map<std::size_t, std::size_t> removed;       // object node -> members removed
    std::map<std::size_t, PendingInsert> inserts;     // object node -> members added
  };

  // Recurses one level for each path key, starting at the root object.
  Status plan(std::size_t object_index, const KeyPath& path, std::size_t index, const std::optional<json::Value>& value,
              const KeptObjects& kept) {
    const Node& object = tree_.nodes[object_index];
    const std::string& key = path[index];
    std::optional<std::size_t> found;
    // The search runs from the end, so when a key appears more than once, the last member with
    // that key is edited.
    for (std::size_t i = object.members.size(); i > 0; --i) {
      if (object.members[i - 1].key == key) {
        found = i - 1;
        break;
      }
    }
    if (index + 1 == path.size()) {
      if (!value) {
        if (found) remove_member(object_index, *found);
        return {};
      }
      if (found) {
        replace_value(object, object.members[*found], *value);
      } else {
        insert_member(object_index, key, *value);
      }
      return {};
    }
    // A missing intermediate key is inserted with the rest of the path nested inside it. A removal
    // there has nothing to do.
    if (!found) {
      if (!value) return {};
      insert_member(object_index, key, nest(path, index + 1, *value));
      return {};
    }
    const Member& member = object.members[*found];
    const Node& child = tree_.nodes[member.value];
    if (child.kind != NodeKind::object) return fail(config_write_unsupported, not_an_object, false);
    // Pruning as the value model does it: an object left without members goes with its key.
    const KeptObjects inner = kept.below(key);
    // When removing the rest of the path would leave this member's object empty, the whole member
    // is removed instead, unless kept keeps the object at this step.
    if (leaves_empty(member.value, path, index + 1, value, inner) && !kept.keeps(path, index, index + 1)) {
      remove_member(object_index, *found);
      return {};
    }
    return plan(member.value, path, index + 1, value, inner);
  }

  // Whether the removal of path[index...] inside the object leaves it without members. An object
  // that earlier changes of the batch edited is judged on a fresh parse instead.
  bool leaves_empty(std::size_t node, const KeyPath& path, std::size_t index, const std::optional<json::Value>& value,
                    const KeptObjects& kept) {
    // Setting a value never empties anything.
    if (value) return false;
    const Node& object = tree_.nodes[node];
    // Members that earlier changes added or removed are not visible in the tree, so this case is
    // marked as a conflict and planned again after a fresh parse.
    if (batch_.removed.count(node) != 0 || batch_.inserts.count(node) != 0) {
      conflict_ = true;
      return false;
    }
    if (object.members.empty()) return true;
    if (object.members.size() > 1) return false;
    const Member& only = object.members.front();
    // Only an object whose single member is the next key on the path can become empty.
    if (only.key != path[index]) return false;
    if (index + 1 == path.size()) return true;
    if (tree_.nodes[only.value].kind != NodeKind::object) return false;
    return leaves_empty(only.value, path, index + 1, value, kept.below(only.key)) && !kept.keeps(path, index, index + 1);
  }

  // Whether this change's edits touch an edit of the batch (touching spans count) or a member the
  // batch adds, or edit an object whose members the batch changed.
  bool conflicts_with_batch() const {
    // The spans are closed ranges, so spans that only touch still count. An edit over [10,14] and
    // one starting at 14 conflict.
    std::vector<std::pair<std::size_t, std::size_t>> taken;
    for (const Edit& edit : batch_.edits) taken.emplace_back(edit.offset, edit.offset + edit.length);
    for (const auto& [node, insert] : batch_.inserts) taken.push_back(insert_span(tree_.nodes[node]));
    auto overlaps = [&](std::size_t begin, std::size_t end) {
      for (const auto& [b, e] : taken) {
        if (begin <= e && b <= end) return true;
      }
      return false;
    };
    for (const Edit& edit : change_.edits) {
      if (overlaps(edit.offset, edit.offset + edit.length)) return true;
    }
    // A removal from an object whose members the batch already changed is refused. Its member
    // positions would be out of date.
    for (const auto& [node, count] : change_.removed) {
      if (batch_.removed.count(node) != 0 || batch_.inserts.count(node) != 0) return true;
    }
    for (const auto& [node, insert] : change_.inserts) {
      if (batch_.removed.count(node) != 0) return true;
      auto pending = batch_.inserts.find(node);
      if (pending == batch_.inserts.end()) {
        const auto [begin, end] = insert_span(tree_.nodes[node]);
        if (overlaps(begin, end)) return true;
        continue;
      }
      // The same key added to one object twice in a batch is refused, so no duplicate key gets
      // written.
      for (const auto& [key, ignored] : insert.members) {
        for (const auto& [other, ignored_too] : pending->second.members) {
          if (key == other) return true;
        }
      }
    }
    return false;
  }

  // Takes the first root member that begins its own line, and uses the part of its indentation
  // that goes past the root's. A root brace in column 0 with a member indented by a tab gives
  // "\t". Otherwise the unit is two spaces.
  std::string detect_indent_unit() const {
    const Node& root = tree_.nodes[tree_.root];
    if (root.kind == NodeKind::object) {
      for (const Member& member : root.members) {
        if (!first_on_line(text_, member.key_begin)) continue;
        std::string member_indent = line_indentation(text_, member.key_begin);
        std::string root_indent = line_indentation(text_, root.begin);
        if (member_indent.size() > root_indent.size() && member_indent.compare(0, root_indent.size(), root_indent) == 0) {
          return member_indent.substr(root_indent.size());
        }
        // Only that first member is judged. The others are not consulted.
        break;
      }
    }
    return "  ";
  }

  bool spans_lines(const Node& node) const {
    return text_.substr(node.begin, node.end - node.begin).find('\n') != std::string_view::npos;
  }

  std::string render(const json::Value& value, bool multi_line, const std::string& indent) const {
    return format_json_value(value, Layout{unit_, multi_line}, indent);
  }

  std::string member_text(const std::string& key, const json::Value& value, bool multi_line,
                          const std::string& indent) const {
    std::string out;
    json::write_string(out, key);
    out += ": ";
    out += render(value, multi_line, indent);
    return out;
  }

  void replace_value(const Node& object, const Member& member, const json::Value& value) {
    const Node& old = tree_.nodes[member.value];
    // A container written on one line stays on one line.
    const bool multi_line = spans_lines(object) && (old.kind == NodeKind::scalar || spans_lines(old));
    // Nested lines are indented from the member's own line.
    const std::string indent = multi_line ? line_indentation(text_, member.key_begin) : std::string();
    change_.edits.push_back(Edit{old.begin, old.end - old.begin, render(value, multi_line, indent)});
  }

  void insert_member(std::size_t object, const std::string& key, const json::Value& value) {
    change_.inserts[object].members.emplace_back(key, value);
  }

  // Where the members added to an object go, and the edits around them.
  std::pair<std::size_t, std::size_t> insert_span(const Node& object) const {
    // For an empty object the span is everything between its braces.
    if (object.members.empty()) return {object.begin + 1, object.end - 1};
    const Member& last = object.members.back();
    // When the last member has a comma, the span runs on past it and past a comment that ends the
    // line.
    const std::size_t anchor = last.comma != no_position ? last.comma + 1 : tree_.nodes[last.value].end;
    return {tree_.nodes[last.value].end, end_of_line(text_, anchor).value_or(anchor)};
  }

  // The members added to an object, laid out as adding them one after another would: the first
  // as the object's own layout places a new member, each further one after the one before.
  void insert_edits(const Node& object, const std::vector<std::pair<std::string, json::Value>>& members,
                    std::vector<Edit>& edits) const {
    // Three layouts exist for an empty object. If only blanks lie between the braces, all of it is
    // replaced. If the closing brace starts its own line, for example after a comment inside, the
    // members are inserted in front of that line. Otherwise they go directly before the brace.
    const std::size_t close = object.end - 1;
    const std::string object_indent = line_indentation(text_, object.begin);
    if (object.members.empty()) {
      const std::string indent = object_indent + unit_;
      std::string text;
      for (const auto& [key, value] : members) {
        if (!text.empty()) text += ",\n" + indent;
        text += member_text(key, value, true, indent);
      }
      const std::size_t inner = object.begin + 1;
      if (is_blank(text_.substr(inner, close - inner))) {
        edits.push_back(Edit{inner, close - inner, "\n" + indent + text + "\n" + object_indent});
      } else if (first_on_line(text_, close)) {
        edits.push_back(Edit{line_start(text_, close), 0, indent + text + "\n"});
      } else {
        edits.push_back(Edit{close, 0, "\n" + indent + text + "\n" + object_indent});
      }
      return;
    }
    const Member& last = object.members.back();
    const Node& last_value = tree_.nodes[last.value];
    const bool trailing_comma = last.comma != no_position;
    const std::size_t anchor = trailing_comma ? last.comma + 1 : last_value.end;
    std::string text;
    // A single-line object grows on its line: adding b:2 to {"a": 1} gives {"a": 1, "b": 2}, and
    // to {"a": 1,} gives {"a": 1, "b": 2,}.
    if (!spans_lines(object)) {
      for (const auto& [key, value] : members) {
        text += trailing_comma ? " " + member_text(key, value, false, "") + "," : ", " + member_text(key, value, false, "");
      }
      edits.push_back(Edit{anchor, 0, std::move(text)});
      return;
    }
    const std::string indent =
        first_on_line(text_, last.key_begin) ? line_indentation(text_, last.key_begin) : object_indent + unit_;
    // Without a trailing comma, the last value needs one before the new members. With one, each
    // new member keeps that trailing-comma style.
    if (!trailing_comma) edits.push_back(Edit{last_value.end, 0, ","});
    for (std::size_t i = 0; i < members.size(); ++i) {
      text += "\n" + indent + member_text(members[i].first, members[i].second, true, indent);
      if (trailing_comma || i + 1 < members.size()) text += ",";
    }
    // After a comment that ends the last member's line, so the comment stays with its member.
    edits.push_back(Edit{end_of_line(text_, anchor).value_or(anchor), 0, std::move(text)});
  }

  // Counts the removal against the object, so later changes to this object in the same batch are
  // refused as conflicts.
  void remove_member(std::size_t object_index, std::size_t index) {
    const Node& object = tree_.nodes[object_index];
    ++change_.removed[object_index];
    const std::size_t edits_before = change_.edits.size();
    remove_member_text(object, index);
    // An object that loses its only member and holds nothing else is written as {} again, as it
    // was before a member was added to it.
    if (object.members.size() != 1 || change_.edits.size() != edits_before + 1) return;
    // Removing the single member of {\n  "a": 1\n} takes the member's line out. Only blanks are
    // then left on each side of it, so the whole inside is cleared and {} remains.
    const Edit& removal = change_.edits.back();
    const std::size_t inner = object.begin + 1;
    const std::size_t close = object.end - 1;
    if (!is_blank(text_.substr(inner, removal.offset - inner)) ||
        !is_blank(text_.substr(removal.offset + removal.length, close - removal.offset - removal.length))) {
      return;
    }
    change_.edits.back() = Edit{inner, close - inner, ""};
  }

  // Picks the smallest removal that keeps the text valid JSONC: the member's full lines, the
  // member with its comma, or the member with the comma before it.
  void remove_member_text(const Node& object, std::size_t index) {
    const Member& member = object.members[index];
    const Node& value = tree_.nodes[member.value];
    const std::size_t start = member.key_begin;
    const std::size_t end = member.comma != no_position ? member.comma + 1 : value.end;
    const Member* previous = index > 0 ? &object.members[index - 1] : nullptr;
    // When the last member is removed, the comma after the previous member would be left trailing,
    // so that comma goes too.
    const bool drops_previous_comma = member.comma == no_position && previous != nullptr && previous->comma != no_position;
    auto& edits = change_.edits;
    // A member on lines of its own goes with those lines, the comment that ends them included.
    if (first_on_line(text_, start)) {
      if (auto line_end = end_of_line(text_, end)) {
        const std::size_t from = line_start(text_, start);
        // The line feed that ends the member's last line is removed with it, so no blank line is
        // left behind.
        const std::size_t to = *line_end < text_.size() ? *line_end + 1 : *line_end;
        if (drops_previous_comma) edits.push_back(Edit{previous->comma, 1, ""});
        edits.push_back(Edit{from, to - from, ""});
        return;
      }
    }
    // An inline member that has a comma takes its comma and the blanks after it: removing a from
    // {"a": 1, "b": 2} leaves {"b": 2}.
    if (member.comma != no_position) {
      std::size_t to = end;
      while (to < text_.size() && (text_[to] == ' ' || text_[to] == '\t')) ++to;
      edits.push_back(Edit{start, to - start, ""});
      return;
    }
    if (drops_previous_comma) {
      // When only blanks lie between the previous comma and this member, the comma, the blanks and
      // the member are removed as one span.
      if (is_blank(text_.substr(previous->comma + 1, start - previous->comma - 1))) {
        edits.push_back(Edit{previous->comma, end - previous->comma, ""});
        return;
      }
      edits.push_back(Edit{previous->comma, 1, ""});
    }
    edits.push_back(Edit{start, end - start, ""});
  }

  // A view of the caller's text. Every Edit offset refers to it, so that text must outlive the
  // Editor.
  std::string_view text_;
  const Tree& tree_;
  std::string unit_;
  // The planned edits of every change accepted so far.
  Batch batch_;
  // The edits of the change being planned, which are merged into batch_ only if they do not
  // conflict.
  Batch change_;
  // Set by leaves_empty when it meets an object that the batch has already changed.
  bool conflict_ = false;
};

// Fails with config_write_unsupported when the root is not an object.
Status check_root(const Tree& tree) {
  if (tree.nodes[tree.root].kind != NodeKind::object) return fail(config_write_unsupported, "配置根节点须为对象。", false);
  return {};
}

// Text that does not parse fails with config_write_unsupported, like a root that is not an object.
Result<Tree> open_tree(std::string_view text) {
  auto tree = parse_tree(text);
  if (!tree) return fail(config_write_unsupported, "JSON 格式无效。", false);
  TRY(check_root(*tree));
  return std::move(*tree);
}

}  // namespace

std::string format_json_value(const json::Value& value, const Layout& layout, std::string_view base_indent) {
  std::string out;
  format_into(out, value, layout, std::string(base_indent));
  return out;
}

// One change with no kept objects. The tree must already be the parse of this text.
Result<std::string> edit_jsonc_field(std::string_view text, const Tree& tree, const KeyPath& path,
                                     const std::optional<json::Value>& value) {
  if (path.empty() || tree.nodes[tree.root].kind != NodeKind::object) {
    return fail(config_write_unsupported, not_an_object, false);
  }
  Editor editor(text, tree);
  TRY(editor.plan_change(path, value, KeptObjects()));
  return editor.result();
}

Result<std::string> edit_jsonc_fields(std::string_view text, const std::vector<FieldChange>& changes, bool revert,
                                      const KeptObjects& kept) {
  // Parses the text once and hands off to the overload that takes the tree.
  return edit_jsonc_fields(text, TRY(open_tree(text)), changes, revert, kept);
}

Result<std::string> edit_jsonc_fields(std::string_view text, Tree tree, const std::vector<FieldChange>& changes,
                                      bool revert, const KeptObjects& kept) {
  TRY(check_root(tree));
  // current holds the text the Editor's offsets refer to. It changes only when a conflict forces a
  // fresh parse.
  std::string current(text);
  auto editor = std::make_unique<Editor>(current, tree);
  for (const FieldChange& change : changes) {
    // revert writes each change's before value instead of its after value.
    const std::optional<json::Value>& value = revert ? change.before : change.after;
    if (change.path.empty()) return fail(config_write_unsupported, not_an_object, false);
    if (TRY(editor->plan_change(change.path, value, kept))) continue;
    // Touches what the batch edits: apply the batch, read the result, plan this change there.
    std::string next = editor->result();
    editor.reset();
    current = std::move(next);
    tree = TRY(open_tree(current));
    editor = std::make_unique<Editor>(current, tree);
    // On a fresh tree the batch is empty, so a second refusal ends the whole edit with an error.
    if (!TRY(editor->plan_change(change.path, value, kept))) return fail(config_write_unsupported, not_an_object, false);
  }
  // When nothing was planned after the last parse, current is already the final text.
  if (editor->empty()) return current;
  return editor->result();
}

}  // namespace velquor::adapters::jsonc
