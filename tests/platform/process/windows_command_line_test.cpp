/*
 * Tests the builders of Windows command lines. windows_command_line quotes a program and its
 * arguments, quote_windows_argument quotes one argument only when needed, is_batch_file spots .cmd
 * and .bat endings, and batch_command_line wraps a batch file in a cmd.exe line or refuses it. The
 * round-trip test does not compare against fixed strings. It reads the built line back with
 * parse_arguments, a parser written here, and expects the arguments unchanged.
 */
#include "platform/process/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace velquor::platform {
namespace {

// The C runtime's reading of the arguments after the program (the rules CommandLineToArgvW and
// msvcrt have followed since 2008), written from their documentation as an independent check.
std::vector<std::string> parse_arguments(std::string_view line) {
  std::vector<std::string> arguments;
  // One cursor runs across the whole line, so each argument starts where the previous one stopped.
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Trailing blanks end the loop without adding an argument, so an empty argument can only come
    // from a pair of quotes.
    if (i >= line.size()) break;
    std::string argument;
    bool quoted = false;
    // Inside quotes a blank belongs to the argument; outside quotes it ends the argument.
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      // A run of backslashes means nothing by itself; what follows it decides how it is read.
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        // Before a quote, each pair of backslashes gives one backslash. For example, `\\\"` has
        // three backslashes: it gives one backslash, and the odd one left turns the quote into a
        // literal quote.
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument += '"';
          ++i;
        } else {
          // An even run of backslashes leaves the quote free to open or close quoting.
          quoted = !quoted;
        }
        ++i;
      } else {
        // Backslashes that are not before a quote are kept as they are, so `C:\dir\` keeps both
        // backslashes.
        argument.append(backslashes, '\\');
        // The run of backslashes may end at the end of the line or at a blank outside quotes;
        // there the blank is left to end the argument.
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) argument += line[i++];
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

TEST(WindowsCommandLine, EveryArgumentReadsBackUnchanged) {
  // Each entry breaks a naive line: the empty argument, blanks only, tab, quotes, trailing
  // backslashes, a newline, text outside ASCII, and shell characters.
  const std::vector<std::string> arguments = {
      "--version", "", "a b", "tab\there", "\"", "a\"b", "\\", "a\\", "a\\\\", "a\\\"b", "\\\\server\\share\\",
      "C:\\Program Files\\x\\", "  ", "\"\"", "\\\"", "multi\nline", "é ü", "%PATH%", "^&|<>"};
  const auto line = windows_command_line("C:\\Tools\\codex.exe", arguments);
  ASSERT_TRUE(line.has_value());
  ASSERT_TRUE(line->starts_with("\"C:\\Tools\\codex.exe\" "));
  // Only the quoted program is cut off; parse_arguments skips the blank that follows it.
  EXPECT_EQ(parse_arguments(std::string_view(*line).substr(std::string_view("\"C:\\Tools\\codex.exe\"").size())),
            arguments);
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsQuotes) {
  const struct {
    std::string_view argument;
    std::string_view quoted;
  } cases[] = {
      {"--version", "--version"},
      {"C:\\a\\b", "C:\\a\\b"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\\ b\\", "\"a\\ b\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_windows_argument(c.argument), std::optional<std::string>(c.quoted)) << c.argument;
  }
  // An embedded NUL cannot appear in a command line, so it is refused.
  EXPECT_EQ(quote_windows_argument(std::string_view("a\0b", 3)), std::nullopt);
  // A quote inside the program path is refused.
  EXPECT_EQ(windows_command_line("C:\\a\"b.exe", {}), std::nullopt);
  EXPECT_EQ(windows_command_line("C:\\a.exe", {std::string("\0", 1)}), std::nullopt);
}

TEST(BatchFiles, AreKnownByTheirEndingAsWindowsReadsIt) {
  // Case does not matter, and trailing dots and spaces are ignored, as "x.bat." and "x.cmd . ."
  // show.
  for (std::string_view path : {"C:\\npm\\codex.cmd", "codex.CMD", "x.Bat", "x.bat.", "x.cmd . ."}) {
    EXPECT_TRUE(is_batch_file(path)) << path;
  }
  // Only the last ending counts: "x.bat.exe" is not a batch file, and neither is a bare "cmd".
  for (std::string_view path : {"codex.exe", "codex", "cmd", ".cm", "x.cmdx", "x.bat.exe"}) {
    EXPECT_FALSE(is_batch_file(path)) << path;
  }
}

TEST(BatchFiles, RunThroughCmdWithEveryArgumentInert) {
  const struct {
    std::vector<std::string> arguments;
    std::string_view tail;
  } cases[] = {
      {{"--version"}, " --version"},
      {{"debug", "models", "--bundled"}, " debug models --bundled"},
      {{"a b"}, " \"a b\""},
      {{""}, " \"\""},
      {{"a\"b"}, " \"a\"\"b\""},
      {{"C:\\dir\\"}, " \"C:\\dir\\\\\""},
      {{"%PATH%"}, " \"%%cd:~,%PATH%%cd:~,%\""},
      {{"a&calc"}, " \"a&calc\""},
      {{"^|<>()!"}, " \"^|<>()!\""},
      {{"x@y.z:1/2?#$*+-_"}, " x@y.z:1/2?#$*+-_"},
  };
  for (const auto& c : cases) {
    // Labels each failure with the case's first argument.
    SCOPED_TRACE(c.arguments.front());
    EXPECT_EQ(batch_command_line("C:\\Users\\me\\AppData\\Roaming\\npm\\codex.cmd", c.arguments),
              "cmd.exe /e:ON /v:OFF /d /c \"\"C:\\Users\\me\\AppData\\Roaming\\npm\\codex.cmd\"" + std::string(c.tail) +
                  "\"");
  }
}

TEST(BatchFiles, RefuseWhatCmdCannotBeGivenSafely) {
  const std::string good = "C:\\npm\\codex.cmd";
  // A path is refused if it has a percent sign or a quote, names a folder, or is empty.
  EXPECT_EQ(batch_command_line("C:\\100%\\codex.cmd", {"--version"}), std::nullopt);
  EXPECT_EQ(batch_command_line("C:\\a\"&calc&\"\\codex.cmd", {"--version"}), std::nullopt);
  EXPECT_EQ(batch_command_line("C:\\npm\\", {}), std::nullopt);
  EXPECT_EQ(batch_command_line("", {}), std::nullopt);
  // CR, LF and NUL in arguments are refused.
  EXPECT_EQ(batch_command_line(good, {"a\nb"}), std::nullopt);
  EXPECT_EQ(batch_command_line(good, {"a\rb"}), std::nullopt);
  EXPECT_EQ(batch_command_line(good, {std::string("a\0b", 3)}), std::nullopt);
  // An empty argument list is still accepted.
  EXPECT_TRUE(batch_command_line(good, {}).has_value());
}

}  // namespace
}  // namespace velquor::platform
