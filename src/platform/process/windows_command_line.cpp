#include "platform/process/windows_command_line.hpp"

#include <cstddef>

#include "core/text/ascii_case.hpp"

namespace velquor::platform {
namespace {

bool is_ascii_alphanumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum class Interpreter { c_runtime, cmd };

// The argument's characters inside quotes: the backslashes before a quote (and those at the end,
// before the closing quote) doubled, then the quote escaped: \" for the C runtime's parser, "" for
// cmd.exe. For cmd.exe each % also becomes %%cd:~,% (an empty slice of a variable that always
// exists), after which cmd.exe expands no %name% in what follows.
void append_quoted(std::string& out, std::string_view argument, Interpreter interpreter) {
  out += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') {
        out.append(backslashes, '\\');
        out += interpreter == Interpreter::cmd ? '"' : '\\';
      } else if (c == '%' && interpreter == Interpreter::cmd) {
        out += "%%cd:~,";
      }
      backslashes = 0;
    }
    out += c;
  }
  out.append(backslashes, '\\');
  out += '"';
}

}  // namespace

std::optional<std::string> quote_windows_argument(std::string_view argument) {
  if (argument.find('\0') != std::string_view::npos) return std::nullopt;
  // Without quotes, backslashes are taken literally.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(argument);
  std::string out;
  append_quoted(out, argument, Interpreter::c_runtime);
  return out;
}

std::optional<std::string> windows_command_line(std::string_view program, const std::vector<std::string>& arguments) {
  if (program.find_first_of(std::string_view("\"\0", 2)) != std::string_view::npos) return std::nullopt;
  std::string line = "\"";
  line += program;
  line += '"';
  for (const std::string& argument : arguments) {
    auto quoted = quote_windows_argument(argument);
    if (!quoted) return std::nullopt;
    line += ' ';
    line += *quoted;
  }
  return line;
}

bool is_batch_file(std::string_view path) {
  while (!path.empty() && (path.back() == '.' || path.back() == ' ')) path.remove_suffix(1);
  if (path.size() < 4) return false;
  const std::string_view extension = path.substr(path.size() - 4);
  return text::equal_ignoring_ascii_case(extension, ".cmd") || text::equal_ignoring_ascii_case(extension, ".bat");
}

std::optional<std::string> batch_command_line(std::string_view batch_path, const std::vector<std::string>& arguments) {
  if (batch_path.empty() || batch_path.back() == '\\' ||
      batch_path.find_first_of(std::string_view("\"%\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  // The whole command after /c sits inside one more pair of quotes, which /c strips again.
  std::string line = "cmd.exe /e:ON /v:OFF /d /c \"\"";
  line += batch_path;
  line += '"';
  for (const std::string& argument : arguments) {
    if (argument.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return std::nullopt;
    // A trailing backslash would escape the closing quote of a script's "%~1".
    bool quoted = argument.empty() || argument.back() == '\\';
    for (const char c : argument) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80 && !is_ascii_alphanumeric(byte) && std::string_view("#$*+-./:?@\\_").find(c) == std::string_view::npos) {
        quoted = true;
      }
    }
    line += ' ';
    if (quoted) {
      append_quoted(line, argument, Interpreter::cmd);
    } else {
      line += argument;
    }
  }
  line += '"';
  return line;
}

}  // namespace velquor::platform
