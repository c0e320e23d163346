/*
 * Builds the rejection text, for example: invalid args `request` for command `profiles_get`:
 * missing required key `request`.
 */
#include "desktop/commands/parse_request.hpp"

namespace velquor::desktop {

std::string invalid_argument_text(std::string_view command, std::string_view reason) {
  std::string text = "invalid args `request` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

}  // namespace velquor::desktop
