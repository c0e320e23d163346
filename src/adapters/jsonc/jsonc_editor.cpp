#include "adapters/jsonc/jsonc_editor.hpp"

#include <algorithm>

#include "core/json/writer.hpp"

namespace velquor::adapters::jsonc {
namespace {

constexpr std::string_view not_an_object = "待修改字段的结构不是对象，请先检查配置原文。";

struct Edit {
  std::size_t offset;
  std::size_t length;
  std::string text;
};

std::size_t line_start(std::string_view text, std::size_t offset) {
  while (offset > 0 && text[offset - 1] != '\n') --offset;
  return offset;
}

std::string line_indentation(std::string_view text, std::size_t offset) {
  std::size_t start = line_start(text, offset);
  std::size_t end = start;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return std::string(text.substr(start, end - start));
}

bool first_on_line(std::string_view text, std::size_t offset) {
  for (std::size_t i = line_start(text, offset); i < offset; ++i) {
    if (text[i] != ' ' && text[i] != '\t') return false;
  }
  return true;
}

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
    default:
      json::write_compact(out, value);
  }
}

json::Value nest(const KeyPath& path, std::size_t from, const json::Value& value) {
  json::Value result = value;
  for (std::size_t i = path.size(); i > from; --i) {
    json::Object object;
    object.emplace(path[i - 1], std::move(result));
    result = json::Value(std::move(object));
  }
  return result;
}

class Editor {
 public:
  Editor(std::string_view text, const Tree& tree) : text_(text), tree_(tree) { unit_ = detect_indent_unit(); }

  Status plan(std::size_t object_index, const KeyPath& path, std::size_t index, const std::optional<json::Value>& value) {
    const Node& object = tree_.nodes[object_index];
    const std::string& key = path[index];
    std::optional<std::size_t> found;
    for (std::size_t i = object.members.size(); i > 0; --i) {
      if (object.members[i - 1].key == key) {
        found = i - 1;
        break;
      }
    }
    if (index + 1 == path.size()) {
      if (!value) {
        if (found) remove_member(object, *found);
        return {};
      }
      if (found) {
        replace_value(object, object.members[*found], *value);
      } else {
        insert_member(object, key, *value);
      }
      return {};
    }
    if (!found) {
      if (!value) return {};
      insert_member(object, key, nest(path, index + 1, *value));
      return {};
    }
    const Member& member = object.members[*found];
    const Node& child = tree_.nodes[member.value];
    if (child.kind != NodeKind::object) return fail(config_write_unsupported, not_an_object, false);
    // Pruning as the value model does it: an object left without members goes with its key.
    json::Value after = node_value(tree_, member.value);
    const KeyPath rest(path.begin() + static_cast<std::ptrdiff_t>(index + 1), path.end());
    if (apply_change_to_value(after, rest, value) && after.as_object().empty()) {
      remove_member(object, *found);
      return {};
    }
    return plan(member.value, path, index + 1, value);
  }

  std::string result() {
    std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
    std::string out(text_);
    for (std::size_t i = edits_.size(); i > 0; --i) {
      const Edit& edit = edits_[i - 1];
      out.replace(edit.offset, edit.length, edit.text);
    }
    return out;
  }

 private:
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
    const std::string indent = multi_line ? line_indentation(text_, member.key_begin) : std::string();
    edits_.push_back(Edit{old.begin, old.end - old.begin, render(value, multi_line, indent)});
  }

  void insert_member(const Node& object, const std::string& key, const json::Value& value) {
    const std::size_t close = object.end - 1;
    const std::string object_indent = line_indentation(text_, object.begin);
    if (object.members.empty()) {
      const std::string indent = object_indent + unit_;
      const std::string text = member_text(key, value, true, indent);
      const std::size_t inner = object.begin + 1;
      if (is_blank(text_.substr(inner, close - inner))) {
        edits_.push_back(Edit{inner, close - inner, "\n" + indent + text + "\n" + object_indent});
      } else if (first_on_line(text_, close)) {
        edits_.push_back(Edit{line_start(text_, close), 0, indent + text + "\n"});
      } else {
        edits_.push_back(Edit{close, 0, "\n" + indent + text + "\n" + object_indent});
      }
      return;
    }
    const Member& last = object.members.back();
    const Node& last_value = tree_.nodes[last.value];
    const bool trailing_comma = last.comma != no_position;
    const std::size_t anchor = trailing_comma ? last.comma + 1 : last_value.end;
    if (!spans_lines(object)) {
      const std::string text = member_text(key, value, false, "");
      if (trailing_comma) {
        edits_.push_back(Edit{anchor, 0, " " + text + ","});
      } else {
        edits_.push_back(Edit{anchor, 0, ", " + text});
      }
      return;
    }
    const std::string indent =
        first_on_line(text_, last.key_begin) ? line_indentation(text_, last.key_begin) : object_indent + unit_;
    if (!trailing_comma) edits_.push_back(Edit{last_value.end, 0, ","});
    // After a comment that ends the last member's line, so the comment stays with its member.
    const std::size_t position = end_of_line(text_, anchor).value_or(anchor);
    edits_.push_back(Edit{position, 0, "\n" + indent + member_text(key, value, true, indent) + (trailing_comma ? "," : "")});
  }

  void remove_member(const Node& object, std::size_t index) {
    const Member& member = object.members[index];
    const Node& value = tree_.nodes[member.value];
    const std::size_t start = member.key_begin;
    const std::size_t end = member.comma != no_position ? member.comma + 1 : value.end;
    const Member* previous = index > 0 ? &object.members[index - 1] : nullptr;
    const bool drops_previous_comma = member.comma == no_position && previous != nullptr && previous->comma != no_position;
    // A member on lines of its own goes with those lines, the comment that ends them included.
    if (first_on_line(text_, start)) {
      if (auto line_end = end_of_line(text_, end)) {
        const std::size_t from = line_start(text_, start);
        const std::size_t to = *line_end < text_.size() ? *line_end + 1 : *line_end;
        if (drops_previous_comma) edits_.push_back(Edit{previous->comma, 1, ""});
        edits_.push_back(Edit{from, to - from, ""});
        return;
      }
    }
    if (member.comma != no_position) {
      std::size_t to = end;
      while (to < text_.size() && (text_[to] == ' ' || text_[to] == '\t')) ++to;
      edits_.push_back(Edit{start, to - start, ""});
      return;
    }
    if (drops_previous_comma) {
      if (is_blank(text_.substr(previous->comma + 1, start - previous->comma - 1))) {
        edits_.push_back(Edit{previous->comma, end - previous->comma, ""});
        return;
      }
      edits_.push_back(Edit{previous->comma, 1, ""});
    }
    edits_.push_back(Edit{start, end - start, ""});
  }

  std::string_view text_;
  const Tree& tree_;
  std::string unit_;
  std::vector<Edit> edits_;
};

}  // namespace

std::string format_json_value(const json::Value& value, const Layout& layout, std::string_view base_indent) {
  std::string out;
  format_into(out, value, layout, std::string(base_indent));
  return out;
}

Result<std::string> edit_jsonc_field(std::string_view text, const Tree& tree, const KeyPath& path,
                                     const std::optional<json::Value>& value) {
  if (path.empty() || tree.nodes[tree.root].kind != NodeKind::object) {
    return fail(config_write_unsupported, not_an_object, false);
  }
  Editor editor(text, tree);
  TRY(editor.plan(tree.root, path, 0, value));
  return editor.result();
}

}  // namespace velquor::adapters::jsonc
