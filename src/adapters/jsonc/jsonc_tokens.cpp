/*
 * Scans a JSON-with-comments text left to right, choosing each token's kind from its first byte
 * and ending it where the next one starts, so the token spans cover the text in order with no gap
 * or overlap. Malformed input is not rejected here: it becomes invalid tokens, and checking the
 * grammar is left to the parser that reads these tokens.
 */
#include "adapters/jsonc/jsonc_tokens.hpp"

namespace velquor::adapters::jsonc {
namespace {

// Bytes that can make up a number or literal; a run of them is one word token whether or not it
// spells valid JSON, so "tru" or "1.2.3" are words here.
bool is_word_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
         c == '.' || c == '_';
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  tokens.reserve(text.size() / 4 + 4);
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Records a token from the cursor to end and moves the cursor there, so each case only works out
  // where its token ends and the next token begins exactly at that byte.
  auto push = [&](TokenKind kind, std::size_t end) {
    tokens.push_back(Token{kind, i, end});
    i = end;
  };
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case ' ':
      case '\t':
      case '\r': {
        // Spaces, tabs and carriage returns merge into one run, while each line feed stays its own
        // newline token.
        std::size_t j = i + 1;
        while (j < n && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r')) ++j;
        push(TokenKind::whitespace, j);
        break;
      }
      case '\n':
        push(TokenKind::newline, i + 1);
        break;
      case '{':
        push(TokenKind::open_brace, i + 1);
        break;
      case '}':
        push(TokenKind::close_brace, i + 1);
        break;
      case '[':
        push(TokenKind::open_bracket, i + 1);
        break;
      case ']':
        push(TokenKind::close_bracket, i + 1);
        break;
      case ':':
        push(TokenKind::colon, i + 1);
        break;
      case ',':
        push(TokenKind::comma, i + 1);
        break;
      case '"': {
        std::size_t j = i + 1;
        bool closed = false;
        while (j < n) {
          // A backslash skips the byte after it, so an escaped quote as in "a\"b" does not close
          // the string.
          if (text[j] == '\\') {
            j += 2;
            continue;
          }
          if (text[j] == '"') {
            closed = true;
            ++j;
            break;
          }
          ++j;
        }
        // A backslash as the last byte pushes j to n + 1; clamping keeps the token inside the
        // text.
        if (j > n) j = n;
        // An unclosed string runs to the end of the text as a single invalid token.
        push(closed ? TokenKind::string : TokenKind::invalid, j);
        break;
      }
      case '/': {
        if (i + 1 < n && text[i + 1] == '/') {
          std::size_t j = i + 2;
          while (j < n && text[j] != '\n' && text[j] != '\r') ++j;
          push(TokenKind::line_comment, j);
        } else if (i + 1 < n && text[i + 1] == '*') {
          std::size_t close = text.find("*/", i + 2);
          if (close == std::string_view::npos) {
            // An unclosed block comment takes the rest of the text as one invalid token.
            push(TokenKind::invalid, n);
          } else {
            push(TokenKind::block_comment, close + 2);
          }
        } else {
          // A slash that starts no comment is a one-byte invalid token.
          push(TokenKind::invalid, i + 1);
        }
        break;
      }
      default: {
        if (is_word_byte(c)) {
          std::size_t j = i + 1;
          while (j < n && is_word_byte(static_cast<unsigned char>(text[j]))) ++j;
          push(TokenKind::word, j);
        } else {
          // Any other byte, such as '#', is a one-byte invalid token, so the cursor always
          // advances and the loop ends.
          push(TokenKind::invalid, i + 1);
        }
      }
    }
  }
  return tokens;
}

std::string print_tokens(std::string_view text, const std::vector<Token>& tokens) {
  std::string out;
  out.reserve(text.size());
  for (const Token& token : tokens) out.append(text.substr(token.begin, token.end - token.begin));
  return out;
}

}  // namespace velquor::adapters::jsonc
