/*
 * Applies one set or removal at a key path to a Document. Editor::edit walks the path one segment
 * at a time. At each prefix, find classifies what the document already holds there: a plain value,
 * an array of tables, a table built from dotted keys, a header table, or a table implied only by
 * deeper headers. That kind picks the TableRef form for the next level. At the last segment the
 * key is replaced, removed or inserted, and values that are inline tables are parsed and edited
 * with edit_inline. On the way back up, each table the edit left empty is removed unless kept
 * keeps it. Insertions and removals pair their blank-line handling, so removing what an insertion
 * added also takes back the separator line it introduced.
 */
#include "adapters/toml/toml_editor.hpp"

namespace velquor::adapters::toml_edit {
namespace {

constexpr std::string_view not_a_table = "待修改的 TOML 配置段不是表。";

// One error serves every case where the path runs through something that is not a table: a plain
// value, an array of tables, an unparsable inline table, and also an empty path.
AppError not_a_table_error() { return make_app_error(config_write_unsupported, not_a_table, false); }

// Returns path with key appended, e.g. [a,b] and c give [a,b,c].
KeyPath extend(const KeyPath& path, const std::string& key) {
  KeyPath out;
  out.reserve(path.size() + 1);
  out = path;
  out.push_back(key);
  return out;
}

// Text inserted after a statement would join its line unless that statement ends in a newline, so
// a last line without one gets one. Null and empty statements are left alone.
void ensure_line_break(Statement* statement) {
  if (statement != nullptr && !statement->text.empty() && statement->text.back() != '\n') statement->text += '\n';
}

// Splices the new value between value_begin and value_end, so the key, the spacing and a trailing
// comment stay. value_end moves so that a later replacement hits the new span: 'a = 1 # c' with
// value [4,5) and text "22" becomes 'a = 22 # c' with value_end 6.
void replace_value_text(Statement& statement, const std::string& text) {
  statement.text.replace(statement.value_begin, statement.value_end - statement.value_begin, text);
  statement.value_end = statement.value_begin + text.size();
}

// ---- inline tables ----------------------------------------------------------------------------

void erase_entry(InlineTable& table, std::size_t index) {
  // Keeps the table's outer spacing when an entry goes. Removing the last entry hands its trail to
  // the new last entry; removing the first hands its lead to the new first. Removing the only
  // entry also clears inner.
  auto& entries = table.entries;
  if (entries.size() == 1) {
    entries.clear();
    table.inner.clear();
    return;
  }
  if (index + 1 == entries.size()) {
    entries[index - 1].trail = std::move(entries[index].trail);
  } else if (index == 0) {
    entries[1].lead = std::move(entries[0].lead);
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void erase_entries_under(InlineTable& table, const KeyPath& prefix) {
  for (std::size_t i = table.entries.size(); i > 0; --i) {
    if (path_starts_with({}, table.entries[i - 1].key, prefix)) erase_entry(table, i - 1);
  }
}

// A new entry is written as ' key = value'. It takes over the old last entry's trail, so the
// spacing before the closing brace stays at the end. The first entry of an empty table gets ' ' as
// its trail.
void append_entry(InlineTable& table, const KeyPath& key, std::string value_text) {
  InlineEntry entry;
  entry.lead = " ";
  entry.key_text = render_key(key);
  entry.key = key;
  entry.middle = " = ";
  entry.value_text = std::move(value_text);
  if (table.entries.empty()) {
    entry.trail = " ";
    table.inner.clear();
  } else {
    entry.trail = std::move(table.entries.back().trail);
    table.entries.back().trail.clear();
  }
  table.entries.push_back(std::move(entry));
}

Status edit_inline(InlineTable& table, const KeyPath& prefix, const KeyPath& path, std::size_t index,
                   const std::optional<json::Value>& value, const KeptObjects& kept) {
  // prefix is the part of the path already used as dotted key segments in this table, and target
  // adds path[index] to it. exact marks an entry whose key equals target. dotted marks entries
  // that go deeper, e.g. target [a] with the entry a.b = 1.
  const KeyPath target = extend(prefix, path[index]);
  std::optional<std::size_t> exact;
  bool dotted = false;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const KeyPath& key = table.entries[i].key;
    if (!path_starts_with({}, key, target)) continue;
    if (key.size() == target.size()) {
      exact = i;
    } else {
      dotted = true;
    }
  }
  // Last segment: remove when the value is absent, otherwise set.
  if (index + 1 == path.size()) {
    if (!value) {
      if (exact) {
        erase_entry(table, *exact);
      } else if (dotted) {
        erase_entries_under(table, target);
      }
      return {};
    }
    std::string text = TRY(json_to_toml_value(*value));
    if (exact) {
      table.entries[*exact].value_text = std::move(text);
      // Resetting the parsed table makes the entry count as a plain value for any later step.
      table.entries[*exact].table.reset();
      return {};
    }
    // Setting a over dotted a.* entries replaces them all with one entry.
    if (dotted) erase_entries_under(table, target);
    append_entry(table, target, std::move(text));
    return {};
  }
  // The entry must itself be an inline table to hold a deeper key; it is edited from an empty
  // prefix, because its keys are relative to it.
  if (exact) {
    InlineEntry& entry = table.entries[*exact];
    if (!entry.table) return tl::unexpected(not_a_table_error());
    TRY(edit_inline(*entry.table, {}, path, index + 1, value, kept));
    // An inner table that the edit emptied is dropped, unless kept keeps the path's first index+1
    // segments.
    if (entry.table->entries.empty() && !kept.keeps(path, 0, index + 1)) erase_entry(table, *exact);
    return {};
  }
  // Removing under nothing is a no-op. Otherwise target becomes the dotted prefix: setting a.b in
  // {x = 1} appends a.b = value.
  if (!dotted && !value) return {};
  return edit_inline(table, target, path, index + 1, value, kept);
}

// ---- document tables --------------------------------------------------------------------------

enum class Form { root, header, implicit, dotted };

// A table on the walk. form says how the table is written: the root, its own header, implied only
// by deeper headers, or built from dotted keys inside a section.
struct TableRef {
  KeyPath path;
  Form form = Form::root;
  // dotted: the section whose body holds the dotted keys. Held by address, not index: removing a
  // sub-table's header section earlier in the file shifts the indices of the sections after it.
  Section* section = nullptr;
  KeyPath anchor;           // dotted: the nearest existing dotted table, where new keys go
};

// What find saw at a path. section and statement locate a value or the first dotted key; for a
// header or implicit table, section is the header's section.
enum class ItemKind { missing, value, array_of_tables, dotted, header, implicit };

struct Item {
  ItemKind kind = ItemKind::missing;
  std::size_t section = 0;
  std::size_t statement = 0;
};

class Editor {
 public:
  Editor(Document& document, const KeptObjects& kept) : document_(document), kept_(kept) {}

  // Example: setting [a,b] to 1 where [a] is a header table. At index 0, find([a]) gives header,
  // so the child form is header. At index 1, find([a,b]) gives missing, and insert_key puts b = 1
  // after the last key of [a].
  Status edit(const TableRef& table, const KeyPath& path, std::size_t index, const std::optional<json::Value>& value) {
    const KeyPath target = extend(table.path, path[index]);
    const Item item = find(target);
    if (index + 1 == path.size()) {
      if (!value) {
        remove_item(item, target);
        return {};
      }
      std::string text = TRY(json_to_toml_value(*value));
      if (item.kind == ItemKind::value) {
        replace_value_text(statement(item), text);
        return {};
      }
      // A table found where a plain value is set is removed first, then the key is inserted fresh.
      if (item.kind != ItemKind::missing) remove_item(item, target);
      insert_key(table, path[index], text);
      return {};
    }
    // Removing under a missing table changes nothing and must not create one.
    if (item.kind == ItemKind::missing && !value) return {};
    TableRef child;
    switch (item.kind) {
      case ItemKind::value:
        return edit_inside_value(item, path, index, value);
      case ItemKind::array_of_tables:
        return tl::unexpected(not_a_table_error());
      case ItemKind::missing:
        // A new table under a dotted table stays dotted; elsewhere it gets a header once it
        // holds a plain key.
        child = table.form == Form::dotted ? TableRef{target, Form::dotted, table.section, table.anchor}
                                           : TableRef{target, Form::implicit, nullptr, {}};
        break;
      case ItemKind::dotted:
        child = TableRef{target, Form::dotted, &document_.section(item.section), target};
        break;
      case ItemKind::header:
        child = TableRef{target, Form::header, nullptr, {}};
        break;
      case ItemKind::implicit:
        child = TableRef{target, Form::implicit, nullptr, {}};
        break;
    }
    TRY(edit(child, path, index + 1, value));
    // After the child edit, a table with no keys and no sub-headers left is removed: removing the
    // only key of [a] also removes the [a] header, unless kept keeps it.
    if (table_empty(target) && !kept_.keeps(path, 0, index + 1)) remove_table(target);
    return {};
  }

 private:
  // The reference is valid only until that section's body changes.
  Statement& statement(const Item& item) { return document_.section(item.section).body[item.statement]; }

  Status edit_inside_value(const Item& item, const KeyPath& path, std::size_t index,
                           const std::optional<json::Value>& value) {
    // Only a value holding an inline table can take a deeper key. The table is parsed, edited and
    // written back as one value, or its whole statement goes when it ends up empty and is not
    // kept.
    Statement& holder = statement(item);
    if (!holder.holds_inline_table()) return tl::unexpected(not_a_table_error());
    auto table = parse_inline_table(holder.value_text());
    if (!table) return tl::unexpected(not_a_table_error());
    TRY(edit_inline(*table, {}, path, index + 1, value, kept_));
    if (table->entries.empty() && !kept_.keeps(path, 0, index + 1)) {
      remove_statement(item.section, item.statement);
    } else {
      replace_value_text(holder, render_inline_table(*table));
    }
    return {};
  }

  // What the key at target is, judged from every statement that can name it.
  Item find(const KeyPath& target) {
    // An array header at target and a key/value naming target both return at once; otherwise
    // dotted beats header, which beats implicit. Only sections whose path is a strict prefix of
    // target are scanned for keys, the root always among them. Example: target [a,b] with the root
    // line 'a.b.c = 1' gives dotted at that statement.
    Item dotted, header, implicit;
    bool has_dotted = false, has_header = false, has_implicit = false;
    for (std::size_t si : document_.sections_under(target.front())) {
      const Section& section = document_.section(si);
      const KeyPath& head = section.path();
      if (section.header && path_starts_with(head, {}, target)) {
        if (head.size() == target.size()) {
          if (section.is_array()) return Item{ItemKind::array_of_tables, si, 0};
          header = Item{ItemKind::header, si, 0};
          has_header = true;
        } else {
          implicit = Item{ItemKind::implicit, si, 0};
          has_implicit = true;
        }
      }
      if (head.size() >= target.size() || !path_starts_with(target, {}, head)) continue;
      for (std::size_t j = 0; j < section.body.size(); ++j) {
        const Statement& candidate = section.body[j];
        if (candidate.kind != StatementKind::key_value || !path_starts_with(head, candidate.key, target)) continue;
        if (head.size() + candidate.key.size() == target.size()) return Item{ItemKind::value, si, j};
        // The first dotted key in document order is recorded; the position of new keys comes from
        // the TableRef anchor instead.
        if (!has_dotted) dotted = Item{ItemKind::dotted, si, j};
        has_dotted = true;
      }
    }
    if (has_dotted) return dotted;
    if (has_header) return header;
    if (has_implicit) return implicit;
    return Item{};
  }

  // Not empty if a deeper header exists, if a header at target has a key/value, or if a key/value
  // in an enclosing section writes into target. A header [a] with only comments under it counts as
  // empty.
  bool table_empty(const KeyPath& target) {
    for (std::size_t si : document_.sections_under(target.front())) {
      const Section& section = document_.section(si);
      const KeyPath& head = section.path();
      if (section.header && path_starts_with(head, {}, target)) {
        if (head.size() > target.size() || section.content_end() > 0) return false;
        continue;
      }
      if (head.size() >= target.size() || !path_starts_with(target, {}, head)) continue;
      for (const auto& candidate : section.body) {
        if (candidate.kind == StatementKind::key_value && path_starts_with(head, candidate.key, target)) return false;
      }
    }
    return true;
  }

  void remove_item(const Item& item, const KeyPath& target) {
    if (item.kind == ItemKind::missing) return;
    if (item.kind == ItemKind::value) {
      remove_statement(item.section, item.statement);
    } else {
      remove_table(target);
    }
  }

  // Only removals from the root can need to take back the separator that insert_root_key added.
  void remove_statement(std::size_t section, std::size_t index) {
    auto& body = document_.section(section).body;
    body.erase(body.begin() + static_cast<std::ptrdiff_t>(index));
    if (section == 0) take_back_root_separator(index);
  }

  // The blank line that insert_root_key put between a new first root key and the first header
  // goes again with the last root key, so a file that starts with a header gets its first line
  // back: the line is blank, at the place of the key, after the root's last other blank line.
  void take_back_root_separator(std::size_t position) {
    // Acts only when headers exist and the root holds no keys. Example: root [comment, blank]
    // became [comment, blank, key, blank]; after the key is removed, position 2 is blank, with a
    // blank before it and none after, so it goes, leaving [comment, blank].
    Section& root = document_.section(0);
    if (document_.section_count() == 1 || root.content_end() > 0) return;
    auto& body = root.body;
    if (position >= body.size() || !is_blank_line(body[position])) return;
    if (position > 0 && !is_blank_line(body[position - 1])) return;
    for (std::size_t j = position + 1; j < body.size(); ++j) {
      if (is_blank_line(body[j])) return;
    }
    body.erase(body.begin() + static_cast<std::ptrdiff_t>(position));
  }

  // Every header section under the table, and every dotted key that writes into it.
  void remove_table(const KeyPath& target) {
    // A copy, because remove_whole_section shifts indices and clears the cache. It walks backward
    // so that the indices still to visit stay valid. Index 0, the root, is never removed.
    const std::vector<std::size_t> sections = document_.sections_under(target.front());
    for (std::size_t i = sections.size(); i > 0; --i) {
      const std::size_t si = sections[i - 1];
      if (si > 0 && path_starts_with(document_.section(si).path(), {}, target)) remove_whole_section(si);
    }
    // Second pass over fresh indices: drops every dotted key in an enclosing section that writes
    // into target.
    for (std::size_t si : document_.sections_under(target.front())) {
      Section& section = document_.section(si);
      const KeyPath& head = section.path();
      if (head.size() >= target.size() || !path_starts_with(target, {}, head)) continue;
      auto& body = section.body;
      for (std::size_t j = body.size(); j > 0; --j) {
        const Statement& candidate = body[j - 1];
        if (candidate.kind == StatementKind::key_value && path_starts_with(head, candidate.key, target)) {
          body.erase(body.begin() + static_cast<std::ptrdiff_t>(j - 1));
        }
      }
    }
  }

  // The blank lines and comments after a removed section's last key stay, in front of whatever
  // followed it; one blank line is dropped when the text before already ends with one. The one
  // blank line that insert_section put in front of a header goes with the section again.
  void remove_whole_section(std::size_t index) {
    // index is never 0 here, so a previous section exists. Example: previous is [x = 1, blank] and
    // the removed section is '[b]', 'k = 2', blank, '# c'. The previous section's blank is taken
    // back; x = 1 is not blank, so the trailing blank and '# c' follow x = 1.
    Section& removed = document_.section(index);
    auto first_trailing = removed.body.begin() + static_cast<std::ptrdiff_t>(removed.content_end());
    std::vector<Statement> trailing(std::make_move_iterator(first_trailing), std::make_move_iterator(removed.body.end()));
    Section& previous = document_.section(index - 1);
    take_back_header_separator(previous);
    const Statement* before = last_statement(previous);
    // Leading blanks of the moved lines are dropped when nothing precedes them or the text before
    // already ends with a blank, so blank lines do not double.
    if (before == nullptr || is_blank_line(*before)) {
      std::size_t blanks = 0;
      while (blanks < trailing.size() && is_blank_line(trailing[blanks])) ++blanks;
      trailing.erase(trailing.begin(), trailing.begin() + static_cast<std::ptrdiff_t>(blanks));
    }
    if (!trailing.empty()) ensure_line_break(last_statement(previous));
    for (auto& statement : trailing) previous.body.push_back(std::move(statement));
    document_.remove_section(index);
  }

  // A single blank line at the end of a section, after something that is not blank, is the line
  // that separates a header inserted after it (or was written so by hand, which looks the same).
  static void take_back_header_separator(Section& section) {
    // Examples: body [k, blank] loses its blank; [blank, blank] keeps both; [blank] under a header
    // loses its blank; [blank] in the root stays.
    auto& body = section.body;
    if (body.empty() || !is_blank_line(body.back())) return;
    const Statement* before = body.size() > 1 ? &body[body.size() - 2] : (section.header ? &*section.header : nullptr);
    if (before == nullptr || is_blank_line(*before)) return;
    body.pop_back();
  }

  // The statement the section's text ends with: the header when the body is empty, and null for an
  // empty root.
  static Statement* last_statement(Section& section) {
    if (!section.body.empty()) return &section.body.back();
    return section.header ? &*section.header : nullptr;
  }

  void insert_into_body(Section& section, std::size_t position, Statement statement) {
    // The line before the insertion point must end in a newline, or the new statement would join
    // it.
    Statement* before = position > 0 ? &section.body[position - 1] : (section.header ? &*section.header : nullptr);
    ensure_line_break(before);
    section.body.insert(section.body.begin() + static_cast<std::ptrdiff_t>(position), std::move(statement));
  }

  void insert_key(const TableRef& table, const std::string& key, const std::string& value_text) {
    // A header table gets the key after the last key of its non-array section, or a new section if
    // no such header exists anymore. An implicit table always gets a new [path] section. A dotted
    // table gets a key relative to its section's path, placed after the last key writing into the
    // anchor.
    switch (table.form) {
      case Form::root:
        insert_root_key(key, value_text);
        return;
      case Form::header:
        for (std::size_t si : document_.sections_under(table.path.front())) {
          Section& section = document_.section(si);
          if (si == 0 || section.is_array() || section.path() != table.path) continue;
          insert_after_last_key(section, section.content_end(), KeyPath{key}, value_text);
          return;
        }
        insert_section(table.path, key, value_text);
        return;
      case Form::implicit:
        insert_section(table.path, key, value_text);
        return;
      case Form::dotted: {
        Section& section = *table.section;
        const KeyPath& head = section.path();
        // Used when no key writes into the anchor.
        std::size_t after = section.content_end();
        for (std::size_t j = section.body.size(); j > 0; --j) {
          const Statement& candidate = section.body[j - 1];
          if (candidate.kind == StatementKind::key_value && path_starts_with(head, candidate.key, table.anchor)) {
            after = j;
            break;
          }
        }
        // Example: root line 'a.b.x = 1', table path [a,b] and key y give relative [a,b,y],
        // written as 'a.b.y = value' after a.b.x.
        KeyPath relative(table.path.begin() + static_cast<std::ptrdiff_t>(head.size()), table.path.end());
        relative.push_back(key);
        insert_after_last_key(section, after, relative, value_text);
        return;
      }
    }
  }

  // Indented like the key it follows.
  void insert_after_last_key(Section& section, std::size_t position, const KeyPath& key, const std::string& value_text) {
    std::string indentation;
    // Indentation is copied only from a key/value; after a comment or a blank, the key starts at
    // the line start.
    if (position > 0 && section.body[position - 1].kind == StatementKind::key_value) {
      indentation = std::string(section.body[position - 1].indentation());
    }
    insert_into_body(section, position, make_key_value(indentation, key, value_text));
  }

  // Root keys go before the first header: after the last root key, or, in a root of comments
  // only, after its last blank line so that a comment right above the first header stays there.
  void insert_root_key(const std::string& key, const std::string& value_text) {
    Section& root = document_.section(0);
    const std::size_t end = root.content_end();
    // With root keys, or with no headers at all, the key goes after the last root key or at the
    // end of the root.
    if (end > 0 || document_.section_count() == 1) {
      insert_after_last_key(root, end > 0 ? end : root.body.size(), KeyPath{key}, value_text);
      return;
    }
    // Otherwise it goes after the last blank line, or at 0 when there is none.
    std::size_t position = 0;
    for (std::size_t j = root.body.size(); j > 0; --j) {
      if (is_blank_line(root.body[j - 1])) {
        position = j;
        break;
      }
    }
    insert_into_body(root, position, make_key_value("", KeyPath{key}, value_text));
    // A blank line is added after the key unless one follows already, so the key stays apart from
    // the comment or header below it.
    if (position + 1 == root.body.size() || !is_blank_line(root.body[position + 1])) {
      Statement blank;
      blank.text = "\n";
      root.body.insert(root.body.begin() + static_cast<std::ptrdiff_t>(position + 1), std::move(blank));
    }
  }

  // After the last section of the table's own subtree, else of its nearest ancestor's, else at
  // the end of the document.
  std::size_t placement_for(const KeyPath& path) {
    // Tries the full path, then ever shorter prefixes. Example: path [a,b] with sections root,
    // [a], [a.c], [x]: no [a.b] header exists, prefix [a] finds [a.c] at 2, so 3 is returned and
    // the new section goes before [x]. Never returns 0, so place - 1 is always a section.
    for (std::size_t length = path.size(); length > 0; --length) {
      const KeyPath prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length));
      const auto& sections = document_.sections_under(prefix.front());
      for (std::size_t i = sections.size(); i > 0; --i) {
        const std::size_t si = sections[i - 1];
        if (si > 0 && path_starts_with(document_.section(si).path(), {}, prefix)) return si + 1;
      }
    }
    return document_.section_count();
  }

  void insert_section(const KeyPath& path, const std::string& key, const std::string& value_text) {
    const std::size_t place = placement_for(path);
    Section& previous = document_.section(place - 1);
    auto section = std::make_unique<Section>();
    std::vector<Statement> trailing;
    // Only an insertion before another section moves the previous section's trailing lines.
    if (place < document_.section_count()) {
      // Comments in front of the next header stay in front of it.
      auto first = previous.body.begin() + static_cast<std::ptrdiff_t>(previous.content_end());
      trailing.assign(std::make_move_iterator(first), std::make_move_iterator(previous.body.end()));
      previous.body.erase(first, previous.body.end());
    }
    Statement* before = last_statement(previous);
    ensure_line_break(before);
    // make_header gets "\n" only when a statement precedes it and that statement is not blank.
    section->header = make_header(path, before == nullptr || is_blank_line(*before) ? "" : "\n");
    section->body.push_back(make_key_value("", KeyPath{key}, value_text));
    for (auto& statement : trailing) section->body.push_back(std::move(statement));
    document_.insert_section(place, std::move(section));
  }

  Document& document_;
  // Held by value, copied from the caller's kept; document_ must outlive the editor.
  KeptObjects kept_;
};

}  // namespace

Status edit_toml_field(Document& document, const KeyPath& path, const std::optional<json::Value>& value,
                       const KeptObjects& kept) {
  // An empty path names no key.
  if (path.empty()) return tl::unexpected(not_a_table_error());
  Editor editor(document, kept);
  // TableRef{} is the root form with an empty path.
  return editor.edit(TableRef{}, path, 0, value);
}

}  // namespace velquor::adapters::toml_edit
