#include "core/record/writer.hpp"

namespace velquor::record {

void Writer::open(char bracket) {
  out_ += bracket;
  counts_.push_back(0);
  ++depth_;
}

// Before each element: a comma after the previous one, then (pretty) a new indented line.
void Writer::separator() {
  if (counts_.back()++ > 0) out_ += ',';
  if (layout_ == Layout::pretty) newline_indent(depth_);
}

// Empty containers stay "{}" and "[]" on the line of their key.
void Writer::close(char bracket) {
  const bool had_elements = counts_.back() > 0;
  counts_.pop_back();
  --depth_;
  if (layout_ == Layout::pretty && had_elements) newline_indent(depth_);
  out_ += bracket;
}

void Writer::newline_indent(int depth) {
  out_ += '\n';
  out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

}  // namespace velquor::record
