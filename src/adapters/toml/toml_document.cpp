/*
 * Splits a TOML text into sections and joins them back, and answers which sections can hold keys
 * under a given first path segment. from_statements always starts with an empty root section, so
 * section 0 is always the root. It then opens a new section at each header statement and appends
 * every other statement to the latest section, so render gives back the statements' texts in
 * order. sections_under keeps one cached answer for one first segment. insert_section and
 * remove_section clear that cache; edits to a section's body leave it valid, because the answer
 * depends only on header paths.
 */
#include "adapters/toml/toml_document.hpp"

namespace velquor::adapters::toml_edit {
namespace {

// Path of the root section, which has no header; a static object, so path() can return a reference
// for the root too.
const KeyPath root_path;

}  // namespace

const KeyPath& Section::path() const { return header ? header->key : root_path; }

// Trailing comments and blank lines after the last key fall outside the content: body [key,
// comment, blank] gives 1, and a body of comments only gives 0.
std::size_t Section::content_end() const {
  for (std::size_t i = body.size(); i > 0; --i) {
    if (body[i - 1].kind == StatementKind::key_value) return i;
  }
  return 0;
}

// Counts only trivia made of spaces, tabs and line breaks that ends in a line break; an empty
// text, or whitespace with no final newline, is not a blank line.
bool is_blank_line(const Statement& statement) {
  if (statement.kind != StatementKind::trivia) return false;
  for (char c : statement.text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return !statement.text.empty() && statement.text.back() == '\n';
}

// Reads section followed by key as one path without building it: indices below section.size() read
// section, the rest read key. E.g. section [a,b] and key [c] start with prefix [a,b,c], but not
// with [a,c], which fails at index 1.
bool path_starts_with(const KeyPath& section, const KeyPath& key, const KeyPath& prefix) {
  if (section.size() + key.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const std::string& segment = i < section.size() ? section[i] : key[i - section.size()];
    if (segment != prefix[i]) return false;
  }
  return true;
}

std::optional<Document> Document::open(std::string_view text) {
  auto statements = split_statements(text);
  if (!statements) return std::nullopt;
  return from_statements(std::move(*statements));
}

Document Document::from_statements(std::vector<Statement> statements) {
  Document document;
  document.sections_.push_back(std::make_unique<Section>());
  for (Statement& statement : statements) {
    if (statement.is_header()) {
      auto section = std::make_unique<Section>();
      section->header = std::move(statement);
      document.sections_.push_back(std::move(section));
    } else {
      document.sections_.back()->body.push_back(std::move(statement));
    }
  }
  return document;
}

// The first pass sums the sizes so that the second pass appends without reallocating.
std::string Document::render() const {
  std::size_t size = 0;
  for (const auto& section : sections_) {
    if (section->header) size += section->header->text.size();
    for (const auto& statement : section->body) size += statement.text.size();
  }
  std::string out;
  out.reserve(size);
  for (const auto& section : sections_) {
    if (section->header) out += section->header->text;
    for (const auto& statement : section->body) out += statement.text;
  }
  return out;
}

const std::vector<std::size_t>& Document::sections_under(const std::string& first) const {
  if (cache_valid_ && cached_first_ == first) return cached_sections_;
  cached_sections_.clear();
  cached_sections_.push_back(0);
  // Starts at 1 because the root, index 0, is always included; front() relies on every header path
  // having at least one segment.
  for (std::size_t i = 1; i < sections_.size(); ++i) {
    if (sections_[i]->path().front() == first) cached_sections_.push_back(i);
  }
  cached_first_ = first;
  cache_valid_ = true;
  return cached_sections_;
}

void Document::insert_section(std::size_t index, std::unique_ptr<Section> section) {
  sections_.insert(sections_.begin() + static_cast<std::ptrdiff_t>(index), std::move(section));
  // Indices at and after the insertion point shift, so the cached list would point at the wrong
  // sections.
  cache_valid_ = false;
}

void Document::remove_section(std::size_t index) {
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(index));
  cache_valid_ = false;
}

}  // namespace velquor::adapters::toml_edit
