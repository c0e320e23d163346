#pragma once
// The one error record of the application. Every fallible operation answers its result or an
// AppError, and only AppError crosses the command boundary.

#include <ostream>
#include <string>
#include <string_view>

namespace velquor {

struct AppError {
  std::string code;     // upper-case snake case, fixed per failure
  std::string message;  // one Chinese sentence for the user, fixed per raise site
  bool retryable = false;

  bool operator==(const AppError&) const = default;
};

// The only constructor the code uses, so every raise site names all three fields.
AppError make_app_error(std::string_view code, std::string_view message, bool retryable);

// "CODE: message", what start-up failures print.
std::string display_text(const AppError& error);

// "AppError { code: ..., message: ..., retryable: ... }", for the shell's diagnostic output only.
std::string debug_text(const AppError& error);

// Lets GoogleTest and diagnostic streams print an error readably.
std::ostream& operator<<(std::ostream& out, const AppError& error);

}  // namespace velquor
