// The item windows of the Harness YAML re-read check. Two properties, on fuzzed texts:
// - the editor's changed spans tell the truth: after a few edits through the editor, every byte
//   outside them is the byte of the original they say;
// - a window check that answers yes is right: a few splices of YAML-ish pieces into the text,
//   with the expectation the windows alone would give; when the check accepts it, the full reader
//   must read the edited text as exactly that.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "../adapters/yaml_window_support.hpp"

namespace {

namespace yaml = velquor::adapters::yaml;
namespace json = velquor::json;

const char* const pieces[] = {
    "- ", "\n", "...", "---", "&a ", "*a", "!!str ", "\r", "\"", "'", "[", "]", "{", "}", ": ", "  ", "#", "|\n  x",
    ">", "- a\n", "\t", "\xE2\x80\xA8", "\xC2\x85", ",", "? ", "- [1, 2]\n", "x: 1\n", "- &b c\n", "-\n",
    "%YAML 1.1\n", "\xEF\xBB\xBF", "\xC3\xA9", "|+\n  k\n\n", "- k:\n", "  - w\n", "- \"m\n- n\"\n", "-", "x", "\\",
    "%", "\n- ", "  k: v\n", "?", ":", "- - q\n", "|-\n", "  \n"};

json::Value pick_value(std::uint8_t byte) {
  switch (byte % 4) {
    case 0: return json::Value("v\n# not a comment");
    case 1: return json::Value::from_i64(byte);
    case 2: return json::Value(json::Array{json::Value("e")});
    default: return json::Value(json::Object{{"id", json::Value("n")}});
  }
}

// A few edits through the editor; the spans it reports must match the texts.
void check_editor_spans(std::string_view original, const std::uint8_t* plan, std::size_t size) {
  auto editor = yaml::Editor::open(std::string(original));
  if (!editor) return;
  const std::size_t root = editor->root();
  if (root == yaml::no_node) return;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const yaml::Node& node = editor->node(root);
    const std::uint8_t what = plan[i];
    const json::Value value = pick_value(plan[i + 1]);
    if (node.kind == yaml::NodeKind::sequence && !node.children.empty()) {
      const std::size_t item = plan[i + 1] % node.children.size();
      const std::size_t child = node.children[item];
      if (what % 4 == 0) {
        (void)editor->remove_item(root, item);
      } else if (what % 4 == 1) {
        (void)editor->append_item(root, value);
      } else if (what % 4 == 2) {
        (void)editor->replace_item(root, item, value);
      } else if (editor->node(child).kind == yaml::NodeKind::mapping && !editor->node(child).tagged) {
        (void)editor->set_member(child, (what & 8) ? "id" : "config", value);
      }
    } else if (node.kind == yaml::NodeKind::mapping && !node.tagged) {
      const char* key = (what & 8) ? "a" : "b c";
      if (what % 2 == 0) {
        (void)editor->set_member(root, key, value);
      } else {
        (void)editor->remove_member(root, key);
      }
    } else {
      return;
    }
    if (!velquor::adapters::testing::outside_spans_unchanged(original, editor->text(), editor->changed_spans())) {
      std::abort();
    }
  }
}

// Up to three splices apart; a yes from the windows must agree with the full reader.
void check_windows(std::string_view original, const std::uint8_t* plan, std::size_t size) {
  if (size < 4 || original.empty()) return;
  yaml::Tree tree;
  yaml::Document read;
  if (!yaml::read_document(original, read, &tree)) return;
  const yaml::Editor editor(std::string(original), std::move(tree));
  const yaml::ItemWindows windows(editor, read);
  // Each splice takes four plan bytes: where (two), how much it removes, which pieces it inserts.
  std::vector<std::tuple<std::size_t, std::size_t, std::string>> splices;
  for (std::size_t i = 0; i + 4 <= size && splices.size() < 3; i += 4) {
    const std::size_t at = ((plan[i] << 8) | plan[i + 1]) % (original.size() + 1);
    const std::size_t removed = std::min<std::size_t>(plan[i + 2] % 24, original.size() - at);
    std::string inserted;
    for (int piece = 0; piece < plan[i + 3] % 4; ++piece) inserted += pieces[(plan[i + 3] / 4 + 7 * piece) % std::size(pieces)];
    splices.emplace_back(at, removed, std::move(inserted));
  }
  std::sort(splices.begin(), splices.end());
  std::string edited;
  std::vector<yaml::ChangedSpan> spans;
  std::size_t from = 0;
  for (const auto& [at, removed, inserted] : splices) {
    // Splices stay apart, as the editor's spans do.
    if ((!spans.empty() && at <= from) || (removed == 0 && inserted.empty())) continue;
    edited.append(original.substr(from, at - from));
    spans.push_back(yaml::ChangedSpan{at, at + removed, edited.size(), edited.size() + inserted.size()});
    edited += inserted;
    from = at + removed;
  }
  edited.append(original.substr(from));
  const auto found = windows.windows(spans, edited.size());
  if (!found) return;
  const auto expected = velquor::adapters::testing::windows_read_alone(read, edited, *found);
  if (!expected || !windows.read_back(edited, spans, *expected)) return;
  auto full = yaml::read_yaml(edited, nullptr);
  if (!full || !expected->equal(expected->root, *full)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t plan_bytes = std::min<std::size_t>(size - 1, 1 + data[0] % 16);
  const std::string_view text(reinterpret_cast<const char*>(data + 1 + plan_bytes), size - 1 - plan_bytes);
  check_editor_spans(text, data + 1, plan_bytes);
  check_windows(text, data + 1, plan_bytes);
  return 0;
}
