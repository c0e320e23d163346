#include "adapters/deepseek/yaml_document.hpp"

#include <map>
#include <memory>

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
  json::Value value;
  std::size_t height;
  std::size_t count;
};

struct Frame {
  bool mapping = false;
  json::Value value;
  std::size_t node = no_node;
  std::size_t children_from = 0;  // where the collection's children start in the pending ones
  std::size_t depth = 0;        // of the collection itself
  std::string wrap_tag;         // a tag that wraps the collection, "" for none
  std::string anchor;
  std::size_t height = 0;       // levels below the collection
  std::size_t count_at_start = 0;
  // Mappings: the key waiting for its value, and the tags every repeated key was written with.
  bool has_key = false;
  std::string key;
  std::string key_tag;
  std::size_t key_node = no_node;
  std::unique_ptr<std::map<std::string, std::vector<std::string>, std::less<>>> repeated;
};

class Builder {
 public:
  Builder(std::string_view text, Tree* tree) : text_(text), bytes_(text), tree_(tree) {}

  Result<json::Value> run() {
    bool document_read = false;
    if (!read_events(text_, *this, document_read)) return refused();
    if (!document_read) return json::Value(nullptr);
    return std::move(root_);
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

  static json::Value wrap(std::string tag, json::Value value) {
    json::Object object;
    object.emplace(std::string(yaml_tag_member), json::Value(std::move(tag)));
    object.emplace("value", std::move(value));
    return json::Value(std::move(object));
  }

  // Hands a finished value (its height counted from the value itself) to the enclosing frame.
  Status emit(json::Value value, std::size_t height, std::string_view anchor, std::size_t nodes) {
    if (!anchor.empty()) anchors_[std::string(anchor)] = Anchored{value, height, nodes};
    if (frames_.empty()) {
      root_ = std::move(value);
      return {};
    }
    Frame& parent = frames_.back();
    parent.height = std::max(parent.height, height + 1);
    if (!parent.mapping) {
      parent.value.as_array().push_back(std::move(value));
      return {};
    }
    json::Object& object = parent.value.as_object();
    auto [at, inserted] = object.try_emplace(parent.key, std::move(value));
    if (!inserted) {
      // Only keys told apart by their tags may repeat; the later one wins.
      if (!parent.repeated) parent.repeated = std::make_unique<std::map<std::string, std::vector<std::string>, std::less<>>>();
      auto tags = parent.repeated->find(parent.key);
      if (tags == parent.repeated->end()) tags = parent.repeated->emplace(parent.key, std::vector<std::string>{""}).first;
      for (const std::string& tag : tags->second) {
        if (tag == parent.key_tag) return refused();
      }
      tags->second.push_back(parent.key_tag);
      at->second = std::move(value);
    } else if (!parent.key_tag.empty()) {
      if (!parent.repeated) parent.repeated = std::make_unique<std::map<std::string, std::vector<std::string>, std::less<>>>();
      (*parent.repeated)[parent.key] = {parent.key_tag};
    }
    parent.has_key = false;
    return {};
  }

  Status key(const yaml_event_t& event) {
    const auto& data = event.data.scalar;
    const std::string_view text(reinterpret_cast<const char*>(data.value), data.length);
    const std::string_view tag = c_text(data.tag);
    json::Value value;
    if (tag.empty() || !is_resolving_tag(tag)) {
      // A key's own tag is dropped.
      value = data.style == YAML_PLAIN_SCALAR_STYLE ? plain_scalar_value(text) : json::Value(text);
    } else {
      auto resolved = resolved_scalar_value(text, tag);
      if (!resolved) return refused();
      value = std::move(*resolved);
    }
    if (!value.is_string() || value.as_string() == "<<") return refused();
    TRY(count(1));
    Frame& frame = frames_.back();
    frame.key = std::move(value.as_string());
    frame.key_tag = std::string(tag);
    frame.has_key = true;
    if (!c_text(data.anchor).empty()) anchors_[std::string(c_text(data.anchor))] = Anchored{json::Value(frame.key), 0, 1};
    if (tree_ != nullptr) {
      Node node;
      node.begin = bytes_(event.start_mark);
      node.end = bytes_(event.end_mark);
      tree_->set_text(node, frame.key);
      node.empty = node.begin == node.end;
      frame.key_node = add_node(std::move(node));
      attach(frame.key_node);
    }
    return {};
  }

  Status scalar(const yaml_event_t& event) {
    if (awaiting_key()) return key(event);
    const auto& data = event.data.scalar;
    const std::string_view text(reinterpret_cast<const char*>(data.value), data.length);
    const std::string_view tag = c_text(data.tag);
    std::size_t depth = child_depth();
    json::Value value;
    std::size_t height = 0;
    bool wrapped = false;
    if (tag.empty()) {
      value = data.style == YAML_PLAIN_SCALAR_STYLE ? plain_scalar_value(text) : json::Value(text);
    } else if (is_resolving_tag(tag)) {
      auto resolved = resolved_scalar_value(text, tag);
      if (!resolved) return refused();
      value = std::move(*resolved);
    } else {
      wrapped = true;
      ++depth;
      height = 1;
    }
    if (depth > max_depth) return refused();
    TRY(count(1));
    if (wrapped) {
      json::Value inner = data.style == YAML_PLAIN_SCALAR_STYLE ? plain_scalar_value(text) : json::Value(text);
      value = wrap(tag_text(tag), std::move(inner));
    }
    if (tree_ != nullptr) {
      Node node;
      node.begin = bytes_(event.start_mark);
      node.end = bytes_(event.end_mark);
      node.tagged = wrapped;
      node.empty = node.begin == node.end;
      node.block_scalar = data.style == YAML_LITERAL_SCALAR_STYLE || data.style == YAML_FOLDED_SCALAR_STYLE;
      if (node.block_scalar) {
        // libyaml ends a block scalar after the indentation of the line that follows it.
        while (node.end > node.begin && text_[node.end - 1] == ' ') --node.end;
      }
      const Frame* parent = frames_.empty() ? nullptr : &frames_.back();
      if (parent != nullptr && parent->mapping && parent->key == "id" && value.is_string()) {
        tree_->set_text(node, value.as_string());
      }
      const std::size_t index = add_node(std::move(node));
      attach(index);
    }
    return emit(std::move(value), height, c_text(data.anchor), 1);
  }

  Status alias(const yaml_event_t& event) {
    if (awaiting_key()) return refused();
    auto found = anchors_.find(c_text(event.data.alias.anchor));
    if (found == anchors_.end()) return refused();
    const Anchored& anchored = found->second;
    if (child_depth() + anchored.height > max_depth) return refused();
    TRY(count(anchored.count));
    if (tree_ != nullptr) {
      Node node;
      node.kind = NodeKind::alias;
      node.begin = bytes_(event.start_mark);
      node.end = bytes_(event.end_mark);
      attach(add_node(std::move(node)));
    }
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
    frame.value = mapping ? json::Value(json::Object{}) : json::Value(json::Array{});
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
    if (tree_ != nullptr) {
      Node node;
      node.kind = mapping ? NodeKind::mapping : NodeKind::sequence;
      node.flow = flow;
      node.tagged = !frame.wrap_tag.empty();
      node.begin = bytes_(event.start_mark);
      node.has_properties = !tag.empty() || !anchor.empty();
      node.open_end = bytes_(event.end_mark);
      frame.node = add_node(std::move(node));
      attach(frame.node);
      frame.children_from = pending_.size();
    }
    frames_.push_back(std::move(frame));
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
    const std::size_t nodes = total_ - frame.count_at_start + 1;
    if (frame.wrap_tag.empty()) return emit(std::move(frame.value), frame.height, frame.anchor, nodes);
    return emit(wrap(std::move(frame.wrap_tag), std::move(frame.value)), frame.height + 1, frame.anchor, nodes);
  }

 private:
  std::string_view text_;
  MarkBytes bytes_;
  Tree* tree_;
  std::vector<Frame> frames_;
  std::vector<std::size_t> pending_;  // children of the open collections, innermost last
  std::map<std::string, Anchored, std::less<>> anchors_;
  json::Value root_;
  std::size_t total_ = 0;
};

}  // namespace

Result<json::Value> read_yaml(std::string_view text, Tree* tree) {
  if (tree != nullptr) {
    *tree = Tree{};
    // About one node per ten bytes in configuration files; growing a large vector step by step
    // costs more than the rest of the tree.
    tree->nodes.reserve(text.size() / 10 + 16);
  }
  Builder builder(text, tree);
  return builder.run();
}

}  // namespace velquor::adapters::yaml
