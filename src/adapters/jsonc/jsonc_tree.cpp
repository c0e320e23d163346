/*
 * Parses a JSON-with-comments text by recursive descent over the token list: Parser tokenizes
 * once, then moves a cursor through the tokens, skipping comments and white space, appending one
 * node per value to a flat vector and recording value spans, key spans and comma offsets. Children
 * are referred to by their index in that vector, and node_value rebuilds the value model from
 * those indices. Any unexpected token makes the parse functions return false, which run reports as
 * a syntax error; a text holding only trivia is reported apart as empty.
 */
#include "adapters/jsonc/jsonc_tree.hpp"

#include "core/json/reader.hpp"

namespace velquor::adapters::jsonc {
namespace {

class Parser {
 public:
  Parser(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {
    tree_.tokens = tokenize(text);
  }

  tl::expected<Tree, TreeError> run() {
    skip_trivia();
    if (at_end()) return tl::unexpected(TreeError::empty);
    std::size_t root = 0;
    if (!parse_value(0, root)) return tl::unexpected(TreeError::syntax);
    skip_trivia();
    // Anything but trivia after the root value, as in "{} 1", is a syntax error.
    if (!at_end()) return tl::unexpected(TreeError::syntax);
    tree_.root = root;
    return std::move(tree_);
  }

 private:
  bool at_end() const { return pos_ >= tree_.tokens.size(); }
  const Token& current() const { return tree_.tokens[pos_]; }
  void skip_trivia() {
    while (!at_end() && is_trivia(current().kind)) ++pos_;
  }
  std::string_view token_text(const Token& token) const { return text_.substr(token.begin, token.end - token.begin); }

  bool parse_scalar(json::Value& out) {
    // Strings and words go through the strict value reader, so a word like "tru" or a string with
    // a bad escape fails the whole parse.
    auto value = json::read(token_text(current()));
    if (!value) return false;
    out = std::move(*value);
    return true;
  }

  bool parse_value(std::size_t depth, std::size_t& index) {
    skip_trivia();
    if (at_end()) return false;
    const Token token = current();
    // The node's slot is taken before its children are parsed, so a parent always has a lower
    // index than its children. Nodes are reached again by index and not by reference, because
    // nested calls append to nodes and may move it.
    index = tree_.nodes.size();
    tree_.nodes.emplace_back();
    tree_.nodes[index].begin = token.begin;
    switch (token.kind) {
      case TokenKind::string:
      case TokenKind::word: {
        json::Value scalar;
        if (!parse_scalar(scalar)) return false;
        tree_.nodes[index].scalar = std::move(scalar);
        tree_.nodes[index].end = token.end;
        ++pos_;
        return true;
      }
      case TokenKind::open_brace:
        // Depth counts open containers: the root object is at depth 1, so with a max_depth of 512
        // the 513th nested opener fails.
        if (depth + 1 > max_depth_) return false;
        tree_.nodes[index].kind = NodeKind::object;
        return parse_object(depth + 1, index);
      case TokenKind::open_bracket:
        if (depth + 1 > max_depth_) return false;
        tree_.nodes[index].kind = NodeKind::array;
        return parse_array(depth + 1, index);
      default:
        return false;
    }
  }

  bool parse_object(std::size_t depth, std::size_t index) {
    ++pos_;  // '{'
    // Members are gathered locally and moved into the node at the end, as the nested parse_value
    // calls can move the nodes vector.
    std::vector<Member> members;
    while (true) {
      skip_trivia();
      if (at_end()) return false;
      if (current().kind == TokenKind::close_brace) break;
      // Keys must be quoted strings; a bare word as a key is a syntax error.
      if (current().kind != TokenKind::string) return false;
      const Token key_token = current();
      json::Value key;
      if (!parse_scalar(key)) return false;
      ++pos_;
      skip_trivia();
      if (at_end() || current().kind != TokenKind::colon) return false;
      ++pos_;
      std::size_t value = 0;
      if (!parse_value(depth, value)) return false;
      Member member{key.as_string(), key_token.begin, key_token.end, value, no_position};
      skip_trivia();
      if (at_end()) return false;
      // After a comma the loop starts over, and a '}' met there ends the object, which is how a
      // trailing comma such as {"a": 1,} is accepted while its offset is still kept.
      if (current().kind == TokenKind::comma) {
        member.comma = current().begin;
        ++pos_;
        members.push_back(std::move(member));
        continue;
      }
      members.push_back(std::move(member));
      skip_trivia();
      // With no comma, only '}' may follow the member.
      if (at_end() || current().kind != TokenKind::close_brace) return false;
      break;
    }
    tree_.nodes[index].members = std::move(members);
    // Both ways out of the loop leave the cursor on the '}', so end includes it.
    tree_.nodes[index].end = current().end;
    ++pos_;
    return true;
  }

  bool parse_array(std::size_t depth, std::size_t index) {
    ++pos_;  // '['
    std::vector<std::size_t> elements;
    while (true) {
      skip_trivia();
      if (at_end()) return false;
      if (current().kind == TokenKind::close_bracket) break;
      std::size_t value = 0;
      if (!parse_value(depth, value)) return false;
      elements.push_back(value);
      skip_trivia();
      if (at_end()) return false;
      // Arrays take a trailing comma the same way but keep no comma offsets.
      if (current().kind == TokenKind::comma) {
        ++pos_;
        continue;
      }
      if (current().kind != TokenKind::close_bracket) return false;
      break;
    }
    tree_.nodes[index].elements = std::move(elements);
    tree_.nodes[index].end = current().end;
    ++pos_;
    return true;
  }

  std::string_view text_;
  std::size_t max_depth_;
  Tree tree_;
  std::size_t pos_ = 0;
};

}  // namespace

tl::expected<Tree, TreeError> parse_tree(std::string_view text, std::size_t max_depth) {
  return Parser(text, max_depth).run();
}

json::Value node_value(const Tree& tree, std::size_t index) {
  const Node& node = tree.nodes[index];
  switch (node.kind) {
    case NodeKind::scalar:
      return node.scalar;
    case NodeKind::array: {
      json::Array array;
      array.reserve(node.elements.size());
      for (std::size_t element : node.elements) array.push_back(node_value(tree, element));
      return json::Value(std::move(array));
    }
    case NodeKind::object: {
      json::Object object;
      for (const Member& member : node.members) object.insert_or_assign(member.key, node_value(tree, member.value));
      return json::Value(std::move(object));
    }
  }
  // Reached only if kind holds a value outside the three enumerators.
  return json::Value();
}

}  // namespace velquor::adapters::jsonc
