// Which addresses the link commands open, and in which form.

#include <gtest/gtest.h>

#include <string>

#include "desktop/commands/link_commands.hpp"

namespace velquor::desktop {
namespace {

// Accepted links come back trimmed and re-serialised: host lowercased, a bare origin given a
// trailing slash, dot segments resolved, query and fragment kept. Other schemes, any user or
// password part, scheme-relative input, a missing host and empty input are refused.
TEST(LinkCommandsTest, WebLinksAreHttpPagesInSerialisedForm) {
  struct Case {
    const char* received;
    const char* opened;  // nullptr: refused
  };
  const Case cases[] = {
      {"https://velquor.com/a?b=1&c=%20#part", "https://velquor.com/a?b=1&c=%20#part"},
      {"  https://Velquor.COM/x \t", "https://velquor.com/x"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
      {"https://example.com/a/../b", "https://example.com/b"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"data:text/html,<b>x</b>", nullptr},
      {"mailto:someone@example.com", nullptr},
      {"https://user@example.com/", nullptr},
      {"https://:secret@example.com/", nullptr},
      {"ftp://example.com/", nullptr},
      {"//example.com/", nullptr},
      {"https://", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const Result<std::string> address = web_link_address(c.received);
    if (c.opened == nullptr) {
      // The streamed message is built only when the assertion fails, that is when a value exists,
      // so the dereference always has a value.
      ASSERT_FALSE(address.has_value()) << c.received << " -> " << *address;
      // Every refusal carries the same non-retryable INPUT_INVALID error and message.
      EXPECT_EQ(address.error().code, "INPUT_INVALID");
      EXPECT_EQ(address.error().message, "只支持 HTTP 或 HTTPS 网页链接。");
      EXPECT_FALSE(address.error().retryable);
    } else {
      ASSERT_TRUE(address.has_value()) << c.received;
      EXPECT_EQ(*address, c.opened);
    }
  }
}

// All seven destination ids map to https pages that web_link_address itself accepts. Matching is
// exact, so a change of case, added spaces or a hyphen for the underscore all miss.
TEST(LinkCommandsTest, OfficialDestinationsMatchExactly) {
  for (const char* destination :
       {"codex", "claude_code", "opencode", "deepseek_harness", "workbuddy", "claude_desktop", "velquor"}) {
    const auto page = official_page(destination);
    ASSERT_TRUE(page.has_value()) << destination;
    EXPECT_TRUE(page->starts_with("https://")) << *page;
    EXPECT_TRUE(web_link_address(*page).has_value()) << *page;
  }
  for (const char* destination : {"Codex", "codex ", " velquor", "", "claude-code"}) {
    EXPECT_FALSE(official_page(destination).has_value()) << destination;
  }
}

}  // namespace
}  // namespace velquor::desktop
