#include "core/app_error.hpp"

#include "core/text/escape.hpp"

namespace velquor {

AppError make_app_error(std::string_view code, std::string_view message, bool retryable) {
  return AppError{std::string(code), std::string(message), retryable};
}

std::string display_text(const AppError& error) { return error.code + ": " + error.message; }

namespace {
// Debug text quotes the texts the way a programmer reads them, on one line.
std::string debug_quoted(std::string_view text) {
  std::string out;
  text::append_quoted(out, text, text::message_escapes);
  return out;
}
}  // namespace

std::string debug_text(const AppError& error) {
  return "AppError { code: " + debug_quoted(error.code) + ", message: " + debug_quoted(error.message) +
         ", retryable: " + (error.retryable ? "true" : "false") + " }";
}

std::ostream& operator<<(std::ostream& out, const AppError& error) { return out << debug_text(error); }

}  // namespace velquor
