// The re-read check of every edit, as the events stream: each node is compared with the part of
// the expected value at its place, and every limit and refusal of read_yaml is applied as it
// applies them (the same depth, the same node count, aliases counted at their anchors' size).
#include <algorithm>
#include <map>

#include "adapters/deepseek/yaml_document.hpp"
#include "adapters/deepseek/yaml_events.hpp"
#include "adapters/deepseek/yaml_scalar.hpp"

namespace velquor::adapters::yaml {
namespace {

// What an anchor stands for: the part of the expected value its node matched, or a key's text.
struct Anchor {
  Index value = no_value;
  std::string key;
  std::size_t height = 0;
  std::size_t count = 0;
};

struct Frame {
  Index expected = no_value;
  bool mapping = false;
  std::size_t depth = 0;
  std::string anchor;
  std::size_t height = 0;
  std::size_t count_at_start = 0;
  Index seen = 0;                  // items, or entries
  std::size_t members_from = 0;    // mappings: where their matched members start
  Index member = no_value;         // mappings: the expected value of the waiting key
  Index next_member = 0;           // mappings: the member the next key most likely names
  bool in_order = true;            // mappings: every key named the member after the one before
};

class Checker {
 public:
  Checker(std::string_view text, const Document& expected) : text_(text), expected_(expected) {}
  // The text is a run of the expected root array's items, from the item at `from` on.
  Checker(std::string_view text, const Document& expected, Index from)
      : text_(text), expected_(expected), items_from_(from) {}

  std::optional<bool> run() {
    bool document_read = false;
    const bool read = read_events(text_, *this, document_read);
    if (undecided_) return std::nullopt;
    return read && (document_read || expected_.entry(expected_.root).kind == json::Kind::null);
  }

  std::optional<ItemsRead> run_items() {
    bool document_read = false;
    if (!read_events(text_, *this, document_read) || undecided_) return std::nullopt;
    if (!document_read) return ItemsRead{0, total_};
    if (!root_items_) return std::nullopt;
    return ItemsRead{*root_items_, total_};
  }

  // The handlers of read_events.
  // Stops at a node only the full reader can judge.
  bool undecided() {
    undecided_ = true;
    return false;
  }

  std::size_t child_depth() const { return frames_.empty() ? 0 : frames_.back().depth + 1; }

  bool awaiting_key() const { return !frames_.empty() && frames_.back().mapping && frames_.back().member == no_value; }

  bool count(std::size_t nodes) {
    total_ += nodes;
    return total_ <= max_nodes;
  }

  // The part of the expected value the next node stands for; no_value when there is none.
  Index wanted() const {
    if (frames_.empty()) return expected_.root;
    const Frame& frame = frames_.back();
    if (frame.mapping) return frame.member;
    const Entry& items = expected_.entry(frame.expected);
    return frame.seen < items.size ? expected_.first_slot(frame.expected)[frame.seen].value : no_value;
  }

  bool is_string(Index value, std::string_view text) const {
    return expected_.entry(value).kind == json::Kind::string && expected_.text(value) == text;
  }

  // A node that matched `matched`, handed to its parent.
  bool emit(Index matched, std::size_t height, std::string_view anchor, std::size_t nodes) {
    if (!anchor.empty()) anchors_[std::string(anchor)] = Anchor{matched, {}, height, nodes};
    if (frames_.empty()) return true;
    Frame& parent = frames_.back();
    parent.height = std::max(parent.height, height + 1);
    ++parent.seen;
    parent.member = no_value;
    return true;
  }

  bool key(const yaml_event_t& event) {
    const auto& data = event.data.scalar;
    // A tagged key may repeat (the later entry wins): the full reader judges those.
    if (!c_text(data.tag).empty()) return undecided();
    const std::string_view text = scalar_text(event);
    json::Value plain;
    std::string_view key = text;
    if (data.style == YAML_PLAIN_SCALAR_STYLE && !is_plain_text(text)) {
      plain = plain_scalar_value(text);
      if (!plain.is_string()) return false;
      key = plain.as_string();
    }
    if (key == "<<") return false;
    if (!count(1)) return false;
    Frame& frame = frames_.back();
    const Entry& object = expected_.entry(frame.expected);
    Index at = frame.next_member;
    if (at >= object.size || expected_.key(expected_.first_slot(frame.expected)[at]) != key) {
      const auto found = expected_.member(frame.expected, key, at);
      if (!found) return false;
      at = *found;
      frame.in_order = false;
    }
    frame.next_member = at + 1;
    frame.member = expected_.first_slot(frame.expected)[at].value;
    matched_.push_back(at);
    if (!c_text(data.anchor).empty()) anchors_[std::string(c_text(data.anchor))] = Anchor{no_value, std::string(key), 0, 1};
    return true;
  }

  bool scalar(const yaml_event_t& event) {
    if (awaiting_key()) return key(event);
    const auto& data = event.data.scalar;
    const std::string_view text = scalar_text(event);
    const std::string_view tag = c_text(data.tag);
    if (!tag.empty() && !is_resolving_tag(tag)) return undecided();
    if (child_depth() > max_depth) return false;
    if (!count(1)) return false;
    const Index want = wanted();
    if (want == no_value) return false;
    bool same = false;
    if (!tag.empty()) {
      const auto resolved = resolved_scalar_value(text, tag);
      same = resolved && expected_.equal(want, *resolved);
    } else if (data.style != YAML_PLAIN_SCALAR_STYLE || is_plain_text(text)) {
      same = is_string(want, text);
    } else {
      same = expected_.equal(want, plain_scalar_value(text));
    }
    if (!same) return false;
    return emit(want, 0, c_text(data.anchor), 1);
  }

  bool alias(const yaml_event_t& event) {
    if (awaiting_key()) return false;
    const auto found = anchors_.find(c_text(event.data.alias.anchor));
    if (found == anchors_.end()) return false;
    const Anchor& anchor = found->second;
    if (child_depth() + anchor.height > max_depth) return false;
    if (!count(anchor.count)) return false;
    const Index want = wanted();
    if (want == no_value) return false;
    const bool same = anchor.value == no_value ? is_string(want, anchor.key) : expected_.equal(anchor.value, want);
    if (!same) return false;
    return emit(want, anchor.height, "", anchor.count);
  }

  bool start(const yaml_event_t& event) {
    if (awaiting_key()) return false;
    const bool mapping = event.type == YAML_MAPPING_START_EVENT;
    const std::string_view tag = c_text(mapping ? event.data.mapping_start.tag : event.data.sequence_start.tag);
    const std::string_view anchor = c_text(mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor);
    if (!tag.empty()) {
      if (tag == (mapping ? "tag:yaml.org,2002:seq" : "tag:yaml.org,2002:map")) return false;
      if (!is_resolving_tag(tag)) return undecided();
    }
    const std::size_t depth = child_depth();
    if (depth > max_depth) return false;
    if (!count(1)) return false;
    const Index want = wanted();
    if (want == no_value || expected_.entry(want).kind != (mapping ? json::Kind::object : json::Kind::array)) return false;
    Frame frame;
    if (frames_.empty() && items_from_) {
      if (mapping) return false;
      frame.seen = *items_from_;
    }
    frame.expected = want;
    frame.mapping = mapping;
    frame.depth = depth;
    frame.anchor = std::string(anchor);
    frame.count_at_start = total_;
    frame.members_from = matched_.size();
    frames_.push_back(std::move(frame));
    return true;
  }

  bool finish(const yaml_event_t&) {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frames_.empty() && items_from_) {
      root_items_ = frame.seen - *items_from_;
      return true;
    }
    if (frame.seen != expected_.entry(frame.expected).size) return false;
    if (frame.mapping) {
      // As many entries as the expected members, each one of them: no key was written twice.
      // Keys that each named the member after the one before cannot have repeated.
      const auto from = matched_.begin() + static_cast<std::ptrdiff_t>(frame.members_from);
      if (!frame.in_order) {
        std::sort(from, matched_.end());
        if (std::adjacent_find(from, matched_.end()) != matched_.end()) return false;
      }
      matched_.erase(from, matched_.end());
    }
    return emit(frame.expected, frame.height, frame.anchor, total_ - frame.count_at_start + 1);
  }

 private:
  std::string_view text_;
  const Document& expected_;
  std::vector<Frame> frames_;
  std::vector<Index> matched_;
  std::map<std::string, Anchor, std::less<>> anchors_;
  std::size_t total_ = 0;
  bool undecided_ = false;
  std::optional<Index> items_from_;
  std::optional<Index> root_items_;
};

}  // namespace

std::optional<bool> yaml_reads_as(std::string_view text, const Document& expected) {
  return Checker(text, expected).run();
}

std::optional<ItemsRead> yaml_items_read_as(std::string_view text, const Document& expected, Index from) {
  if (expected.entry(expected.root).kind != json::Kind::array) return std::nullopt;
  return Checker(text, expected, from).run_items();
}

std::optional<bool> yaml_reads_as(std::string_view text, const json::Value& expected) {
  Document document;
  document.root = document.add(expected);
  return yaml_reads_as(text, document);
}

}  // namespace velquor::adapters::yaml
