#pragma once
// How an argument vector becomes the one command-line text that Windows hands a new process, and
// how a batch file is run through cmd.exe without letting the interpreter read its arguments as
// commands or variables. Pure text functions (UTF-8 in, UTF-8 out), so their rules are tested on
// every build; the Windows process code converts the result to UTF-16 at the call.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::platform {

// One argument as the C runtime's parser (CommandLineToArgvW) reads it back unchanged: quoted when
// it is empty or holds a blank, tab, line break or quote; backslashes doubled only where they
// precede a quote. Nothing when the argument holds a NUL.
std::optional<std::string> quote_windows_argument(std::string_view argument);

// The program in quotes (the system reads the first token up to the next quote, without escapes),
// then each argument quoted as above, separated by blanks. Nothing when the program holds a quote
// or a NUL or an argument cannot be quoted.
std::optional<std::string> windows_command_line(std::string_view program, const std::vector<std::string>& arguments);

// A path that Windows runs through the command interpreter: it ends in .cmd or .bat, compared
// without case, after the trailing dots and blanks that Windows drops from file names.
bool is_batch_file(std::string_view path);

// The command line of cmd.exe for a batch file:
//   cmd.exe /e:ON /v:OFF /d /c ""<batch path>" <escaped arguments>"
// Delayed expansion and AutoRun are off; every argument that holds anything but letters, digits
// and # $ * + - . / : ? @ \ _ is quoted, inner quotes doubled, and each % written so that cmd.exe
// expands no variable. Nothing when the path holds a quote, a % or a NUL or ends in a backslash,
// or an argument holds a line break or a NUL: cmd.exe cannot be given those safely.
std::optional<std::string> batch_command_line(std::string_view batch_path, const std::vector<std::string>& arguments);

}  // namespace velquor::platform
