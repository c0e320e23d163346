#include <gtest/gtest.h>

#include "core/json/value.hpp"

namespace velquor::json {
namespace {

// A million levels of arrays and of objects, built by hand (the readers refuse such depths):
// releasing them must not recurse once per level, which would exhaust the stack.
TEST(JsonValue, DeepTreesAreReleasedWithoutRecursion) {
  constexpr int depth = 1'000'000;
  {
    Value arrays = Array{};
    for (int i = 0; i < depth; ++i) {
      Array outer;
      outer.push_back(std::move(arrays));
      outer.emplace_back(true);
      arrays = Value(std::move(outer));
    }
    ASSERT_EQ(arrays.as_array().size(), 2u);
  }
  {
    Value objects = Object{};
    for (int i = 0; i < depth; ++i) {
      Object outer;
      outer.emplace("a", std::move(objects));
      outer.emplace("b", Array{Value("leaf")});
      objects = Value(std::move(outer));
    }
    ASSERT_TRUE(objects.find("a")->is_object());
    // Replacing a deep value releases the old tree the same way.
    objects = Value(nullptr);
    EXPECT_TRUE(objects.is_null());
  }
}

TEST(JsonValue, CopiesAndMovesKeepTheTree) {
  Object inner;
  inner.emplace("k", Value(Array{Value::from_i64(1), Value(Object{{"x", Value("y")}})}));
  const Value original = Value(Object{{"inner", Value(inner)}, {"n", Value(nullptr)}});
  Value copy = original;
  EXPECT_EQ(copy, original);
  Value moved = std::move(copy);
  EXPECT_EQ(moved, original);
  copy = moved;
  EXPECT_EQ(copy, original);
}

}  // namespace
}  // namespace velquor::json
