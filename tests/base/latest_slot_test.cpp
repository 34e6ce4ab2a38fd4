// The one-place mailbox between the stages of the video path.
#include "base/latest_slot.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(LatestSlot, ANewerValueReplacesTheWaitingOneAndTheReplacedAreCounted) {
  LatestSlot<std::string> slot;
  EXPECT_FALSE(slot.put("first"));
  auto replaced = slot.put("second");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, "first");  // handed back for its buffer
  EXPECT_EQ(slot.put("third"), "second");
  EXPECT_EQ(slot.dropped(), 2u);
  EXPECT_EQ(slot.take(), "third");
  EXPECT_FALSE(slot.take());
  // A value taken in time is not a drop.
  EXPECT_FALSE(slot.put("fourth"));
  EXPECT_EQ(slot.take(), "fourth");
  EXPECT_EQ(slot.dropped(), 2u);
}

TEST(LatestSlot, AClosedSlotHandsTheValueBackButStillGivesWhatWaits) {
  LatestSlot<int> slot;
  slot.put(1);
  slot.close();
  EXPECT_EQ(slot.put(2), 2);
  bool closed = false;
  EXPECT_EQ(slot.take_for(0ms, closed), 1);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(slot.take_for(1s, closed));  // returns at once: nothing more will come
  EXPECT_TRUE(closed);
}

// A consumer that takes one value for every `every` the producer puts never
// sees an old value: what it takes is always the one put last, so its delay
// is bounded by its own turn whatever the ratio, and everything else counts
// as dropped.
TEST(LatestSlot, ASlowConsumerAlwaysGetsTheNewestValue) {
  for (int every : {1, 2, 3, 7, 30}) {
    LatestSlot<int> slot;
    int taken = 0;
    for (int produced = 1; produced <= 300; ++produced) {
      slot.put(produced);
      if (produced % every == 0) {
        auto value = slot.take();
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, produced) << every;  // no backlog: the newest, never an older one
        ++taken;
      }
    }
    if (slot.take()) ++taken;  // the last one put, not yet taken, is no drop
    EXPECT_EQ(slot.dropped(), std::uint64_t(300 - taken)) << every;
  }
}

TEST(LatestSlot, AWaitingConsumerWakesForTheValueFromAnotherThread) {
  LatestSlot<std::vector<int>> slot;
  std::thread producer([&] {
    std::this_thread::sleep_for(20ms);
    slot.put({4, 5, 6});
  });
  bool closed = false;
  auto value = slot.take_for(10s, closed);
  producer.join();
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, (std::vector<int>{4, 5, 6}));
  EXPECT_FALSE(closed);
}
