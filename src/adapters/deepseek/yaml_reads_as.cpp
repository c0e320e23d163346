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
  const json::Value* value = nullptr;
  std::string key;
  std::size_t height = 0;
  std::size_t count = 0;
};

struct Frame {
  const json::Value* expected = nullptr;
  bool mapping = false;
  std::size_t depth = 0;
  std::string anchor;
  std::size_t height = 0;
  std::size_t count_at_start = 0;
  std::size_t seen = 0;                  // items, or entries
  std::size_t members_from = 0;          // mappings: where their matched members start
  const json::Value* member = nullptr;   // mappings: the expected value of the waiting key
};

class Checker {
 public:
  Checker(std::string_view text, const json::Value& expected) : text_(text), expected_(expected) {}

  std::optional<bool> run() {
    bool document_read = false;
    const bool read = read_events(text_, *this, document_read);
    if (undecided_) return std::nullopt;
    return read && (document_read || expected_.is_null());
  }

  // The handlers of read_events.
  // Stops at a node only the full reader can judge.
  bool undecided() {
    undecided_ = true;
    return false;
  }

  std::size_t child_depth() const { return frames_.empty() ? 0 : frames_.back().depth + 1; }

  bool awaiting_key() const {
    return !frames_.empty() && frames_.back().mapping && frames_.back().member == nullptr;
  }

  bool count(std::size_t nodes) {
    total_ += nodes;
    return total_ > max_nodes ? false : true;
  }

  // The part of the expected value the next node stands for; nullptr when there is none.
  const json::Value* wanted() const {
    if (frames_.empty()) return &expected_;
    const Frame& frame = frames_.back();
    if (frame.mapping) return frame.member;
    const json::Array& items = frame.expected->as_array();
    return frame.seen < items.size() ? &items[frame.seen] : nullptr;
  }

  // A node that matched `matched`, handed to its parent.
  bool emit(const json::Value* matched, std::size_t height, std::string_view anchor, std::size_t nodes) {
    if (!anchor.empty()) anchors_[std::string(anchor)] = Anchor{matched, {}, height, nodes};
    if (frames_.empty()) return true;
    Frame& parent = frames_.back();
    parent.height = std::max(parent.height, height + 1);
    ++parent.seen;
    parent.member = nullptr;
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
    const json::Object& object = frame.expected->as_object();
    const auto found = object.find(key);
    if (found == object.end()) return false;
    frame.member = &found->second;
    matched_.push_back(&found->second);
    if (!c_text(data.anchor).empty()) anchors_[std::string(c_text(data.anchor))] = Anchor{nullptr, std::string(key), 0, 1};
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
    const json::Value* want = wanted();
    if (want == nullptr) return false;
    bool same = false;
    if (!tag.empty()) {
      const auto resolved = resolved_scalar_value(text, tag);
      same = resolved && *resolved == *want;
    } else if (data.style != YAML_PLAIN_SCALAR_STYLE) {
      same = want->is_string() && want->as_string() == text;
    } else {
      same = plain_scalar_is(text, *want);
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
    const json::Value* want = wanted();
    if (want == nullptr) return false;
    const bool same = anchor.value == nullptr ? want->is_string() && want->as_string() == anchor.key
                                              : anchor.value == want || *anchor.value == *want;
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
    const json::Value* want = wanted();
    if (want == nullptr || (mapping ? !want->is_object() : !want->is_array())) return false;
    Frame frame;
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
    const std::size_t size = frame.mapping ? frame.expected->as_object().size() : frame.expected->as_array().size();
    if (frame.seen != size) return false;
    if (frame.mapping) {
      // As many entries as the expected members, each one of them: no key was written twice.
      const auto from = matched_.begin() + static_cast<std::ptrdiff_t>(frame.members_from);
      std::sort(from, matched_.end(), std::less<const json::Value*>());
      if (std::adjacent_find(from, matched_.end()) != matched_.end()) return false;
      matched_.erase(from, matched_.end());
    }
    return emit(frame.expected, frame.height, frame.anchor, total_ - frame.count_at_start + 1);
  }

 private:
  std::string_view text_;
  const json::Value& expected_;
  std::vector<Frame> frames_;
  std::vector<const json::Value*> matched_;
  std::map<std::string, Anchor, std::less<>> anchors_;
  std::size_t total_ = 0;
  bool undecided_ = false;
};

}  // namespace

std::optional<bool> yaml_reads_as(std::string_view text, const json::Value& expected) {
  return Checker(text, expected).run();
}

}  // namespace velquor::adapters::yaml
