#pragma once
// Lossless scanner for JSON with comments: every byte of the text lands in exactly one token, so
// the tokens printed back in order give the text again, whatever the input.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::adapters::jsonc {

enum class TokenKind {
  whitespace,     // spaces, tabs and carriage returns
  newline,        // one line feed
  line_comment,   // from // up to the line break
  block_comment,  // /* ... */
  string,         // "..." with its quotes
  word,           // a number or literal candidate: true, false, null, -1.5e3
  open_brace,
  close_brace,
  open_bracket,
  close_bracket,
  colon,
  comma,
  invalid,  // an unterminated string or comment, or a byte that starts no token
};

struct Token {
  TokenKind kind;
  std::size_t begin;
  std::size_t end;
};

constexpr bool is_trivia(TokenKind kind) {
  return kind == TokenKind::whitespace || kind == TokenKind::newline || kind == TokenKind::line_comment ||
         kind == TokenKind::block_comment;
}

std::vector<Token> tokenize(std::string_view text);

// The texts of the tokens joined; equals the scanned text by construction.
std::string print_tokens(std::string_view text, const std::vector<Token>& tokens);

}  // namespace velquor::adapters::jsonc
