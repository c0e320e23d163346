#pragma once
// A TOML text as sections of statements: the root section (everything before the first header)
// and one section per header with the statements under it. Rendering joins the statements, so an
// unedited document prints its input byte for byte.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/toml/toml_syntax.hpp"

namespace velquor::adapters::toml_edit {

struct Section {
  std::optional<Statement> header;  // none for the root
  std::vector<Statement> body;

  const KeyPath& path() const;
  bool is_array() const { return header && header->kind == StatementKind::array_header; }
  // Index one past the last key/value of the body (0 when it has none).
  std::size_t content_end() const;
};

class Document {
 public:
  static std::optional<Document> open(std::string_view text);
  // The document of the statements split_statements gave for a text.
  static Document from_statements(std::vector<Statement> statements);
  std::string render() const;

  std::size_t section_count() const { return sections_.size(); }
  Section& section(std::size_t index) { return *sections_[index]; }
  const Section& section(std::size_t index) const { return *sections_[index]; }

  // Indices of the sections that can hold keys under a path starting with `first`: the root and
  // every section whose header starts with it, in document order. Cached until the sections change.
  const std::vector<std::size_t>& sections_under(const std::string& first) const;

  void insert_section(std::size_t index, std::unique_ptr<Section> section);
  void remove_section(std::size_t index);

 private:
  std::vector<std::unique_ptr<Section>> sections_;
  mutable std::string cached_first_;
  mutable std::vector<std::size_t> cached_sections_;
  mutable bool cache_valid_ = false;
};

bool is_blank_line(const Statement& statement);

// Whether section path + key starts with the prefix.
bool path_starts_with(const KeyPath& section, const KeyPath& key, const KeyPath& prefix);

}  // namespace velquor::adapters::toml_edit
