#include "adapters/deepseek/yaml_document.hpp"

#include <algorithm>
#include <map>

#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/deepseek/yaml_events.hpp"
#include "adapters/deepseek/yaml_scalar.hpp"

namespace velquor::adapters::yaml {
namespace {

tl::unexpected<AppError> refused() { return tl::unexpected(harness_unsupported_error()); }

// libyaml counts marks in characters; the editor needs bytes. Marks arrive nearly in order, so
// one forward cursor converts them all in a single pass.
class MarkBytes {
 public:
  explicit MarkBytes(std::string_view text) : text_(text) {
    ascii_ = true;
    for (char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii_ = false;
        break;
      }
    }
  }

  std::size_t operator()(const yaml_mark_t& mark) {
    if (ascii_) return std::min(mark.index, text_.size());
    if (mark.index < characters_) characters_ = bytes_ = 0;
    while (characters_ < mark.index && bytes_ < text_.size()) {
      const auto lead = static_cast<unsigned char>(text_[bytes_]);
      bytes_ += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      ++characters_;
    }
    return std::min(bytes_, text_.size());
  }

 private:
  std::string_view text_;
  bool ascii_;
  std::size_t characters_ = 0;
  std::size_t bytes_ = 0;
};

struct Anchored {
  Index value;
  std::size_t height;
  std::size_t count;
};

struct Frame {
  bool mapping = false;
  std::size_t node = no_node;
  std::size_t children_from = 0;  // where the collection's children start in the pending ones
  std::size_t slots_from = 0;     // where its values start in the pending slots
  std::size_t depth = 0;          // of the collection itself
  std::string wrap_tag;           // a tag that wraps the collection, "" for none
  std::string anchor;
  std::size_t height = 0;         // levels below the collection
  std::size_t count_at_start = 0;
  // Mappings: the key waiting for its value, and the tags of the keys written with one (by their
  // position among the mapping's entries).
  bool has_key = false;
  Index key_at = 0;
  Index key_size = 0;
  std::vector<std::pair<std::size_t, std::string>> key_tags;
};

class Builder {
 public:
  Builder(std::string_view text, Document& document, Tree* tree)
      : text_(text), bytes_(text), document_(document), tree_(tree) {}

  Status run() {
    bool document_read = false;
    if (!read_events(text_, *this, document_read) || document_.overflowed) return refused();
    if (!document_read) document_.root = document_.add_scalar(json::Kind::null, {});
    if (tree_ != nullptr) tree_->counted = total_;
    return {};
  }

  // The handlers of read_events.
  // Depth of a new node's content: one below its parent, one more inside a wrapping tag.
  std::size_t child_depth() const { return frames_.empty() ? 0 : frames_.back().depth + 1; }

  bool awaiting_key() const { return !frames_.empty() && frames_.back().mapping && !frames_.back().has_key; }

  Status count(std::size_t nodes) {
    total_ += nodes;
    if (total_ > max_nodes) return refused();
    return {};
  }

  std::size_t add_node(Node node) {
    if (tree_ == nullptr) return no_node;
    tree_->nodes.push_back(std::move(node));
    return tree_->nodes.size() - 1;
  }

  // A collection's children wait in one shared stack until it ends and then move to the node
  // at their final size: one allocation per collection instead of one per doubling.
  void attach(std::size_t node) {
    if (tree_ == nullptr || node == no_node) return;
    if (frames_.empty()) {
      tree_->root = node;
    } else if (frames_.back().node != no_node) {
      pending_.push_back(node);
    }
  }

  // An untagged scalar: plain ones by the core schema, the others as text.
  Index scalar_value(const yaml_event_t& event) {
    const std::string_view text = scalar_text(event);
    if (event.data.scalar.style != YAML_PLAIN_SCALAR_STYLE || is_plain_text(text)) {
      return document_.add_scalar(json::Kind::string, text);
    }
    return document_.add(plain_scalar_value(text));
  }

  // Hands a finished value (its height counted from the value itself) to the enclosing frame.
  Status emit(Index value, std::size_t height, std::string_view anchor, std::size_t nodes) {
    if (!anchor.empty()) anchors_[std::string(anchor)] = Anchored{value, height, nodes};
    if (frames_.empty()) {
      document_.root = value;
      return {};
    }
    Frame& parent = frames_.back();
    parent.height = std::max(parent.height, height + 1);
    if (parent.mapping) {
      slots_.push_back(Slot{parent.key_at, parent.key_size, value});
      parent.has_key = false;
    } else {
      slots_.push_back(Slot{0, 0, value});
    }
    return {};
  }

  Status key(const yaml_event_t& event) {
    const std::string_view text = scalar_text(event);
    const std::string_view tag = c_text(event.data.scalar.tag);
    Frame& frame = frames_.back();
    if (tag.empty() || !is_resolving_tag(tag)) {
      // A key's own tag is dropped.
      if (event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && !is_plain_text(text)) {
        const json::Value value = plain_scalar_value(text);
        if (!value.is_string()) return refused();
      }
      frame.key_at = document_.add_text(text);
      frame.key_size = static_cast<Index>(text.size());
    } else {
      auto resolved = resolved_scalar_value(text, tag);
      if (!resolved || !resolved->is_string()) return refused();
      frame.key_at = document_.add_text(resolved->as_string());
      frame.key_size = static_cast<Index>(resolved->as_string().size());
    }
    if (document_.text_at(frame.key_at, frame.key_size) == "<<") return refused();
    TRY(count(1));
    frame.has_key = true;
    if (!tag.empty()) frame.key_tags.emplace_back(slots_.size() - frame.slots_from, std::string(tag));
    if (!c_text(event.data.scalar.anchor).empty()) {
      // The key's value shares the key's text.
      anchors_[std::string(c_text(event.data.scalar.anchor))] =
          Anchored{document_.add_string_at(frame.key_at, frame.key_size), 0, 1};
    }
    if (tree_ != nullptr) {
      Node node;
      node.begin = bytes_(event.start_mark);
      node.end = bytes_(event.end_mark);
      tree_->set_text(node, document_.text_at(frame.key_at, frame.key_size));
      node.empty = node.begin == node.end;
      if (!c_text(event.data.scalar.anchor).empty()) tree_->anchors.push_back(node.begin);
      const std::size_t index = add_node(std::move(node));
      attach(index);
    }
    return {};
  }

  Status scalar(const yaml_event_t& event) {
    if (awaiting_key()) return key(event);
    const auto& data = event.data.scalar;
    const std::string_view text = scalar_text(event);
    const std::string_view tag = c_text(data.tag);
    std::size_t depth = child_depth();
    Index value = no_value;
    std::size_t height = 0;
    bool wrapped = false;
    if (tag.empty()) {
      value = scalar_value(event);
    } else if (is_resolving_tag(tag)) {
      auto resolved = resolved_scalar_value(text, tag);
      if (!resolved) return refused();
      value = document_.add(*resolved);
    } else {
      wrapped = true;
      ++depth;
      height = 1;
    }
    if (depth > max_depth) return refused();
    TRY(count(1));
    if (wrapped) value = document_.add_tagged(tag_text(tag), scalar_value(event));
    if (tree_ != nullptr) {
      Node node;
      node.begin = bytes_(event.start_mark);
      node.end = bytes_(event.end_mark);
      node.tagged = wrapped;
      node.empty = node.begin == node.end;
      if (!c_text(data.anchor).empty()) tree_->anchors.push_back(node.begin);
      node.block_scalar = data.style == YAML_LITERAL_SCALAR_STYLE || data.style == YAML_FOLDED_SCALAR_STYLE;
      if (node.block_scalar) {
        // libyaml ends a block scalar after the indentation of the line that follows it.
        while (node.end > node.begin && text_[node.end - 1] == ' ') --node.end;
      }
      const Frame* parent = frames_.empty() ? nullptr : &frames_.back();
      if (parent != nullptr && parent->mapping && document_.text_at(parent->key_at, parent->key_size) == "id" &&
          document_.entry(value).kind == json::Kind::string) {
        tree_->set_text(node, document_.text(value));
      }
      const std::size_t index = add_node(std::move(node));
      attach(index);
    }
    return emit(value, height, c_text(data.anchor), 1);
  }

  Status alias(const yaml_event_t& event) {
    if (awaiting_key()) return refused();
    auto found = anchors_.find(c_text(event.data.alias.anchor));
    if (found == anchors_.end()) return refused();
    const Anchored anchored = found->second;
    if (child_depth() + anchored.height > max_depth) return refused();
    TRY(count(anchored.count));
    if (tree_ != nullptr) {
      Node node;
      node.kind = NodeKind::alias;
      node.begin = bytes_(event.start_mark);
      node.end = bytes_(event.end_mark);
      attach(add_node(std::move(node)));
    }
    // The alias shares the anchored value: nothing is copied.
    return emit(anchored.value, anchored.height, "", anchored.count);
  }

  Status start(const yaml_event_t& event) {
    if (awaiting_key()) return refused();
    const bool mapping = event.type == YAML_MAPPING_START_EVENT;
    const std::string_view tag = c_text(mapping ? event.data.mapping_start.tag : event.data.sequence_start.tag);
    const std::string_view anchor = c_text(mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor);
    const bool flow = mapping ? event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE
                              : event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
    Frame frame;
    frame.mapping = mapping;
    frame.depth = child_depth();
    if (!tag.empty()) {
      if (tag == (mapping ? "tag:yaml.org,2002:seq" : "tag:yaml.org,2002:map")) return refused();
      if (!is_resolving_tag(tag)) {
        frame.wrap_tag = tag_text(tag);
        ++frame.depth;
      }
    }
    if (frame.depth > max_depth) return refused();
    TRY(count(1));
    frame.anchor = std::string(anchor);
    frame.count_at_start = total_;
    frame.slots_from = slots_.size();
    if (tree_ != nullptr) {
      Node node;
      node.kind = mapping ? NodeKind::mapping : NodeKind::sequence;
      node.flow = flow;
      node.tagged = !frame.wrap_tag.empty();
      node.begin = bytes_(event.start_mark);
      node.has_properties = !tag.empty() || !anchor.empty();
      node.open_end = bytes_(event.end_mark);
      if (!anchor.empty()) tree_->anchors.push_back(node.begin);
      frame.node = add_node(std::move(node));
      attach(frame.node);
      frame.children_from = pending_.size();
    }
    frames_.push_back(std::move(frame));
    return {};
  }

  // A key written twice is refused, unless every one of its entries carries a tag of its own (the
  // untagged one counting as one more); the last of those gives the member.
  Status drop_repeated_keys(Frame& frame) {
    Slot* first = slots_.data() + frame.slots_from;
    const std::size_t size = slots_.size() - frame.slots_from;
    if (size < 2) return {};
    if (size <= 8) {
      bool repeated = false;
      for (std::size_t i = 0; i < size && !repeated; ++i) {
        for (std::size_t j = i + 1; j < size && !repeated; ++j) repeated = key_of(first[i]) == key_of(first[j]);
      }
      if (!repeated) return {};
    }
    order_.resize(size);
    for (std::size_t i = 0; i < size; ++i) order_[i] = static_cast<Index>(i);
    // By key, and equal keys in the order they were written.
    std::sort(order_.begin(), order_.end(), [&](Index a, Index b) {
      const std::string_view ka = key_of(first[a]);
      const std::string_view kb = key_of(first[b]);
      return ka < kb || (ka == kb && a < b);
    });
    bool repeated = false;
    for (std::size_t i = 1; i < size && !repeated; ++i) repeated = key_of(first[order_[i - 1]]) == key_of(first[order_[i]]);
    if (!repeated) return {};
    if (frame.key_tags.empty()) return refused();
    auto tag_at = [&](std::size_t position) -> std::string_view {
      for (const auto& [at, tag] : frame.key_tags) {
        if (at == position) return tag;
      }
      return {};
    };
    std::vector<bool> dropped(size, false);
    for (std::size_t i = 0; i < size;) {
      std::size_t j = i + 1;
      while (j < size && key_of(first[order_[j]]) == key_of(first[order_[i]])) ++j;
      for (std::size_t a = i; a < j; ++a) {
        for (std::size_t b = a + 1; b < j; ++b) {
          if (tag_at(order_[a]) == tag_at(order_[b])) return refused();
        }
        // The last of the group was written last.
        if (a + 1 < j) dropped[order_[a]] = true;
      }
      i = j;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (!dropped[i]) first[kept++] = first[i];
    }
    slots_.resize(frame.slots_from + kept);
    return {};
  }

  Status finish(const yaml_event_t& event) {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (tree_ != nullptr && frame.node != no_node) {
      Node& node = tree_->nodes[frame.node];
      const auto from = pending_.begin() + static_cast<std::ptrdiff_t>(frame.children_from);
      node.children.assign(from, pending_.end());
      pending_.erase(from, pending_.end());
      if (node.flow) {
        node.close = bytes_(event.start_mark);
        node.end = bytes_(event.end_mark);
      }
    }
    if (frame.mapping) TRY(drop_repeated_keys(frame));
    Index value = document_.add_collection(frame.mapping ? json::Kind::object : json::Kind::array,
                                           slots_.data() + frame.slots_from, slots_.size() - frame.slots_from);
    slots_.resize(frame.slots_from);
    const std::size_t nodes = total_ - frame.count_at_start + 1;
    if (frame.wrap_tag.empty()) return emit(value, frame.height, frame.anchor, nodes);
    value = document_.add_tagged(frame.wrap_tag, value);
    return emit(value, frame.height + 1, frame.anchor, nodes);
  }

 private:
  std::string_view key_of(const Slot& slot) const { return document_.key(slot); }

  std::string_view text_;
  MarkBytes bytes_;
  Document& document_;
  Tree* tree_;
  std::vector<Frame> frames_;
  std::vector<std::size_t> pending_;  // tree children of the open collections, innermost last
  std::vector<Slot> slots_;           // values of the open collections, innermost last
  std::vector<Index> order_;          // scratch of drop_repeated_keys
  std::map<std::string, Anchored, std::less<>> anchors_;
  std::size_t total_ = 0;
};

}  // namespace

Status read_document(std::string_view text, Document& document, Tree* tree) {
  if (!document.fits_texts(text.size())) return refused();
  // About one value per ten bytes in configuration files; growing large vectors step by step
  // costs more than filling them.
  document.entries.reserve(text.size() / 10 + 16);
  document.slots.reserve(text.size() / 10 + 16);
  document.texts.reserve(document.texts.size() + text.size() / 2);
  if (tree != nullptr) {
    *tree = Tree{};
    tree->nodes.reserve(text.size() / 10 + 16);
  }
  Builder builder(text, document, tree);
  return builder.run();
}

Result<json::Value> read_yaml(std::string_view text, Tree* tree) {
  Document document;
  TRY(read_document(text, document, tree));
  return document.value(document.root);
}

}  // namespace velquor::adapters::yaml
