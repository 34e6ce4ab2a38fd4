#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ui/context_state.h"
#include "ui/headless_frame.h"

namespace {
struct Counted {
  int value = 0;
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};
}  // namespace

TEST(ContextState, EachToolkitContextKeepsItsOwnObjectUntilItIsDestroyed) {
  std::optional<HeadlessFrame> first(std::in_place);
  std::weak_ptr<int> first_alive;
  {
    HeadlessFrame second;
    first->frame([&] {
      Counted& state = context_state<Counted>("test.counted");
      state.value = 7;
      first_alive = state.alive;
    });
    second.frame([&] { EXPECT_EQ(context_state<Counted>("test.counted").value, 0) << "a window of its own"; });
    second.frame([&] { context_state<Counted>("test.counted").value = 9; });
    first->frame([&] {
      EXPECT_EQ(context_state<Counted>("test.counted").value, 7) << "kept across frames";
      EXPECT_EQ(context_state<int>("test.other"), 0) << "another name, another object";
    });
  }
  first->frame([&] { EXPECT_EQ(context_state<Counted>("test.counted").value, 7) << "outlives the other window"; });
  EXPECT_FALSE(first_alive.expired());
  first.reset();
  EXPECT_TRUE(first_alive.expired()) << "freed with its context";
  first.emplace();
  first->frame([&] { EXPECT_EQ(context_state<Counted>("test.counted").value, 0) << "a new context starts afresh"; });
}
