/*
 * Stores one YAML document as flat vectors, where every value is an index into entries. Strings,
 * numbers and keys refer to ranges of the single texts buffer, and collections refer to ranges of
 * slots. add builds entries from a json::Value, and value() turns them back into one. member, find
 * and equal read the vectors in place. apply changes the document along a key path by
 * copy-on-write: collections created before the first apply may be shared through aliases, so
 * every collection on the path is copied before it is touched. Every walk over nested values keeps
 * its own explicit stack.
 */
#include "adapters/deepseek/yaml_values.hpp"

#include <algorithm>
#include <limits>

#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/deepseek/yaml_document.hpp"

namespace velquor::adapters::yaml {
namespace {

// Every refusal in this file reports the unsupported-harness error.
tl::unexpected<AppError> refused() { return tl::unexpected(harness_unsupported_error()); }

bool is_collection(json::Kind kind) { return kind == json::Kind::array || kind == json::Kind::object; }

// No readable document nests deeper, so no longer path can be written and read back.
constexpr std::size_t max_path_segments = max_depth + 1;

}  // namespace

// The texts buffer begins with the tag member name followed by "value". tag_slot and value_slot
// point at these fixed offsets, so a tagged node adds no key texts of its own.
Document::Document() { texts.append(yaml_tag_member).append("value"); }

bool Document::fits_texts(std::size_t more) const {
  // The strict comparison keeps every offset and end below the largest Index, which is no_value.
  return more < std::numeric_limits<Index>::max() - texts.size();
}

// On overflow nothing is appended and 0 is returned. The flag stays set for the rest of the
// document's life.
Index Document::add_text(std::string_view text) {
  if (!fits_texts(text.size())) {
    overflowed = true;
    return 0;
  }
  const auto at = static_cast<Index>(texts.size());
  texts.append(text);
  return at;
}

Index Document::add_scalar(json::Kind kind, std::string_view text, bool flag) {
  Entry entry;
  entry.kind = kind;
  entry.flag = flag;
  if (kind == json::Kind::string || kind == json::Kind::number) {
    entry.at = add_text(text);
    // Once overflowed is set, every later string or number gets length 0, so no entry reaches past
    // the end of texts.
    entry.size = overflowed ? 0 : static_cast<Index>(text.size());
  }
  entries.push_back(entry);
  return static_cast<Index>(entries.size() - 1);
}

Index Document::add_string_at(Index at, Index size) {
  Entry entry;
  entry.kind = json::Kind::string;
  entry.at = at;
  entry.size = size;
  entries.push_back(entry);
  return static_cast<Index>(entries.size() - 1);
}

// The slots are copied to the end of the slot vector, so a collection's range is always
// contiguous. An empty collection can be given a null pointer with a count of 0.
Index Document::add_collection(json::Kind kind, const Slot* first, std::size_t count) {
  Entry entry;
  entry.kind = kind;
  entry.at = static_cast<Index>(slots.size());
  entry.size = static_cast<Index>(count);
  slots.insert(slots.end(), first, first + count);
  entries.push_back(entry);
  return static_cast<Index>(entries.size() - 1);
}

Index Document::add_tagged(std::string_view tag, Index inner) {
  // Only the tag string itself is added to texts; both member keys reuse the texts written by the
  // constructor.
  const Slot members[] = {tag_slot(add_scalar(json::Kind::string, tag)), value_slot(inner)};
  return add_collection(json::Kind::object, members, 2);
}

// Builds the tree bottom-up without recursion. For {"a":[1]}, the slot for "a" is pushed to
// pending, and then the array opens. The leaf 1 adds its slot, and the finished array becomes one
// entry made from that slot, leaving only the slot for "a" in pending. The next round stores the
// array's index in that slot, and then the object closes over it.
Index Document::add(const json::Value& value) {
  // Children first: each collection's slots wait on one stack until the collection is complete.
  struct Step {
    const json::Value* value;
    std::size_t next = 0;
    std::size_t slots_from;
    json::Object::const_iterator member;
  };
  std::vector<Step> steps;
  std::vector<Slot> pending;
  auto leaf = [&](const json::Value& v) -> Index {
    switch (v.kind()) {
      case json::Kind::boolean: return add_scalar(json::Kind::boolean, {}, v.as_bool());
      case json::Kind::number: return add_scalar(json::Kind::number, v.number_text());
      case json::Kind::string: return add_scalar(json::Kind::string, v.as_string());
      default: return add_scalar(json::Kind::null, {});
    }
  };
  auto open = [&](const json::Value& v) {
    // slots_from marks where this collection's own slots begin in pending. Slots below that mark
    // belong to the collections that enclose it.
    Step step{&v, 0, pending.size(), {}};
    if (v.is_object()) step.member = v.as_object().begin();
    steps.push_back(step);
  };
  if (!is_collection(value.kind())) return leaf(value);
  open(value);
  Index done = no_value;
  while (!steps.empty()) {
    Step& step = steps.back();
    const bool object = step.value->is_object();
    const std::size_t size = object ? step.value->as_object().size() : step.value->as_array().size();
    if (done != no_value) {
      // The collection that closed in the previous round belongs to the last pending slot, which
      // was pushed just before that collection was opened.
      pending.back().value = done;
      done = no_value;
    }
    if (step.next == size) {
      // Every descendant has already been added, so each collection's slot range lies after the
      // ranges of its children.
      done = add_collection(step.value->kind(), pending.data() + step.slots_from, pending.size() - step.slots_from);
      pending.resize(step.slots_from);
      steps.pop_back();
      continue;
    }
    Slot slot;
    const json::Value* child = nullptr;
    if (object) {
      // The key text is added before anything inside the child is added.
      slot.key_at = add_text(step.member->first);
      slot.key_size = static_cast<Index>(step.member->first.size());
      child = &step.member->second;
      ++step.member;
    } else {
      child = &step.value->as_array()[step.next];
    }
    ++step.next;
    if (is_collection(child->kind())) {
      pending.push_back(slot);
      open(*child);
    } else {
      slot.value = leaf(*child);
      pending.push_back(slot);
    }
  }
  return done;
}

// The search starts at from and wraps round to the start. equal passes the member's own position
// as from, so objects whose members are in the same order cost one comparison per member.
std::optional<Index> Document::member(Index object, std::string_view key, Index from) const {
  const Entry& e = entries[object];
  const Slot* first = slots.data() + e.at;
  for (Index i = from; i < e.size; ++i) {
    if (this->key(first[i]) == key) return i;
  }
  for (Index i = 0; i < from && i < e.size; ++i) {
    if (this->key(first[i]) == key) return i;
  }
  return std::nullopt;
}

Index Document::find(Index object, std::string_view key) const {
  // A non-object gives no_value, so callers can probe any entry.
  if (entries[object].kind != json::Kind::object) return no_value;
  const auto at = member(object, key);
  return at ? first_slot(object)[*at].value : no_value;
}

// Items that are not objects, or that lack a string id, are skipped, because find gives no_value
// or a kind other than string for them.
std::optional<Index> Document::item_with_id(Index array, std::string_view id) const {
  const Entry& e = entries[array];
  for (Index i = 0; i < e.size; ++i) {
    const Index found = find(slots[e.at + i].value, "id");
    if (found != no_value && entries[found].kind == json::Kind::string && text(found) == id) return i;
  }
  return std::nullopt;
}

bool Document::is_tagged(Index index) const { return find(index, yaml_tag_member) != no_value; }

// Numbers are compared as text, so "1.0" and "1" are different. Two nulls are always equal.
bool Document::scalar_equal(const Entry& a, const Entry& b) const {
  if (a.kind != b.kind) return false;
  if (a.kind == json::Kind::boolean) return a.flag == b.flag;
  if (a.kind == json::Kind::string || a.kind == json::Kind::number) return text_at(a.at, a.size) == text_at(b.at, b.size);
  return true;
}

// The comparison uses a worklist of entry pairs. Identical indices are skipped without looking
// inside, which is the case for an alias and its anchor.
bool Document::equal(Index a, Index b) const {
  std::vector<std::pair<Index, Index>> pairs{{a, b}};
  while (!pairs.empty()) {
    const auto [x, y] = pairs.back();
    pairs.pop_back();
    if (x == y) continue;
    const Entry& ex = entries[x];
    const Entry& ey = entries[y];
    if (!is_collection(ex.kind)) {
      if (!scalar_equal(ex, ey)) return false;
      continue;
    }
    // No object holds a key twice. So when the sizes are equal and every key of x is found in y,
    // the two key sets are the same.
    if (ex.kind != ey.kind || ex.size != ey.size) return false;
    for (Index i = 0; i < ex.size; ++i) {
      const Slot& sx = slots[ex.at + i];
      if (ex.kind == json::Kind::array) {
        pairs.emplace_back(sx.value, slots[ey.at + i].value);
        continue;
      }
      // Members usually stand in the same order on both sides.
      const auto at = member(y, key(sx), i);
      if (!at) return false;
      pairs.emplace_back(sx.value, slots[ey.at + *at].value);
    }
  }
  return true;
}

bool Document::equal(Index a, const json::Value& b) const {
  const Entry& e = entries[a];
  if (!is_collection(e.kind)) {
    // The cast relies on Entry::kind and json::Value::kind() sharing one enumeration.
    if (static_cast<json::Kind>(e.kind) != b.kind()) return false;
    switch (e.kind) {
      case json::Kind::boolean: return e.flag == b.as_bool();
      case json::Kind::number: return text(a) == b.number_text();
      case json::Kind::string: return text(a) == b.as_string();
      default: return true;
    }
  }
  // Collections are compared by building the json::Value of entry a.
  return value(a) == b;
}

// Converts without recursion. have_done means that a finished child collection in done is waiting
// to be placed into the collection on top of the stack.
json::Value Document::value(Index index) const {
  auto leaf = [&](Index i) -> json::Value {
    const Entry& e = entries[i];
    switch (e.kind) {
      case json::Kind::boolean: return json::Value(e.flag);
      case json::Kind::number: return json::Value::number(std::string(text(i)));
      case json::Kind::string: return json::Value(text(i));
      default: return json::Value(nullptr);
    }
  };
  if (!is_collection(entries[index].kind)) return leaf(index);
  struct Step {
    Index entry;
    Index next;
    json::Value value;
  };
  auto open = [&](Index i) {
    const Entry& e = entries[i];
    if (e.kind == json::Kind::object) return Step{i, 0, json::Value(json::Object{})};
    json::Array items;
    items.reserve(e.size);
    return Step{i, 0, json::Value(std::move(items))};
  };
  std::vector<Step> steps;
  steps.push_back(open(index));
  json::Value done;
  bool have_done = false;
  while (true) {
    Step& step = steps.back();
    const Entry& e = entries[step.entry];
    if (have_done || step.next < e.size) {
      json::Value child;
      if (have_done) {
        child = std::move(done);
        have_done = false;
      } else {
        const Index target = slots[e.at + step.next].value;
        ++step.next;
        if (is_collection(entries[target].kind)) {
          steps.push_back(open(target));
          continue;
        }
        child = leaf(target);
      }
      // step.next was advanced before the walk descended or built the leaf, so step.next - 1 is
      // the slot of the child being placed.
      const Slot& slot = slots[e.at + step.next - 1];
      if (e.kind == json::Kind::object) {
        // Keys are unique in the document, so insert_or_assign never replaces a member that was
        // inserted earlier.
        step.value.as_object().insert_or_assign(std::string(key(slot)), std::move(child));
      } else {
        step.value.as_array().push_back(std::move(child));
      }
      continue;
    }
    done = std::move(step.value);
    steps.pop_back();
    if (steps.empty()) return done;
    have_done = true;
  }
}

Index Document::own(Index collection) {
  // Entries created since the first apply are not shared with anything, so such a collection is
  // changed in place and not copied again.
  if (owned_from_ != no_value && collection >= owned_from_) return collection;
  const Entry e = entries[collection];
  // The slots are copied through a buffer: inserting a range of a vector into itself may move it.
  const std::vector<Slot> copied(slots.begin() + e.at, slots.begin() + e.at + e.size);
  return add_collection(e.kind, copied.data(), copied.size());
}

Status Document::apply(const KeyPath& path, const std::optional<json::Value>& value) {
  if (path.empty() || path.size() > max_path_segments) return refused();
  // This is set only on the first apply. Everything before this mark may be shared through
  // aliases.
  if (owned_from_ == no_value) owned_from_ = static_cast<Index>(entries.size());
  // Only collections this document owns change, so their ranges are theirs alone.
  auto erase_slot = [&](Index collection, Index at) {
    Entry& e = entries[collection];
    // The slots after the removed one shift down by one. The last slot of the old range is left
    // unused in the vector.
    std::copy(slots.begin() + e.at + at + 1, slots.begin() + e.at + e.size, slots.begin() + e.at + at);
    --e.size;
  };
  auto append_slot = [&](Index collection, Slot slot) {
    Entry& e = entries[collection];
    // Any later add puts slots after this collection's range. A collection that no longer ends at
    // the back of the vector is therefore moved to the end before it grows, and its old range is
    // left unused.
    if (e.at + e.size != slots.size()) {
      const std::vector<Slot> copied(slots.begin() + e.at, slots.begin() + e.at + e.size);
      entries[collection].at = static_cast<Index>(slots.size());
      slots.insert(slots.end(), copied.begin(), copied.end());
    }
    slots.push_back(slot);
    ++entries[collection].size;
  };
  // The root is taken over first, so a change never alters the root's original range.
  if (is_collection(entries[root].kind)) root = own(root);
  // The object members stepped through, pruned from the deepest up once they are left empty.
  std::vector<std::pair<Index, std::string_view>> stepped;
  Index current = root;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const std::string& segment = path[i];
    const bool last = i + 1 == path.size();
    const json::Kind kind = entries[current].kind;
    std::optional<Index> at;
    if (kind == json::Kind::array) {
      // The path addresses an array item by the string id of the item, not by its position.
      at = item_with_id(current, segment);
      if (last) {
        if (at && value) {
          const Index fresh = add(*value);
          slots[entries[current].at + *at].value = fresh;
        } else if (at) {
          erase_slot(current, *at);
        } else if (value) {
          const Index fresh = add(*value);
          // Array items carry no key, so the key offset and length are both 0.
          append_slot(current, Slot{0, 0, fresh});
        }
        break;
      }
      // A path that runs through an array item that is not there is refused.
      if (!at) return refused();
    } else if (kind == json::Kind::object) {
      at = member(current, segment);
      if (last) {
        if (value) {
          const Index fresh = add(*value);
          if (at) {
            slots[entries[current].at + *at].value = fresh;
          } else {
            append_slot(current, Slot{add_text(segment), static_cast<Index>(segment.size()), fresh});
          }
        } else if (at) {
          erase_slot(current, *at);
        }
        break;
      }
      if (!at) {
        // Removing something beneath a member that does not exist changes nothing and succeeds.
        if (!value) return {};
        // A missing intermediate member is created as an empty object. Since it is appended, its
        // position is the last one.
        const Index fresh = add_collection(json::Kind::object, nullptr, 0);
        append_slot(current, Slot{add_text(segment), static_cast<Index>(segment.size()), fresh});
        at = entries[current].size - 1;
      }
      // Only objects are recorded for pruning. Arrays on the path are never pruned.
      stepped.emplace_back(current, segment);
    } else {
      return refused();
    }
    // Step into a copy of the child, so what else shares the child stays as it was.
    const Index child = slots[entries[current].at + *at].value;
    // Only a collection needs its own copy, because a scalar child is replaced and never changed
    // in place.
    if (is_collection(entries[child].kind)) {
      const Index copy = own(child);
      slots[entries[current].at + *at].value = copy;
    }
    current = slots[entries[current].at + *at].value;
  }
  // Deepest first, so emptiness can cascade upward. Removing a.b.c from {"a":{"b":{"c":1}}} leaves
  // b empty, so b is removed from a; that leaves a empty, so a is removed from the root.
  for (auto step = stepped.rbegin(); step != stepped.rend(); ++step) {
    const auto at = member(step->first, step->second);
    if (!at) continue;
    const Entry& child = entries[first_slot(step->first)[*at].value];
    if (child.kind == json::Kind::object && child.size == 0) erase_slot(step->first, *at);
  }
  // The overflow flag is never cleared, so an overflow from any earlier addition also refuses this
  // change.
  if (overflowed) return refused();
  return {};
}

}  // namespace velquor::adapters::yaml
