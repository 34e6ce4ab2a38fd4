#include <gtest/gtest.h>

#include "base/events.h"

TEST(Channel, FullQueueRefusesAndKeepsTheValue) {
  auto [tx, rx] = make_channel<std::string>(2);
  std::string a = "a", b = "b", c = "c";
  EXPECT_EQ(tx.try_send(std::move(a)), SendError::none);
  EXPECT_EQ(tx.try_send(std::move(b)), SendError::none);
  EXPECT_EQ(tx.try_send(std::move(c)), SendError::full);
  EXPECT_EQ(c, "c");
  EXPECT_EQ(tx.waiting(), 2u);
  EXPECT_EQ(*rx.try_recv(), "a");
  EXPECT_EQ(tx.try_send(std::move(c)), SendError::none);
  EXPECT_EQ(*rx.try_recv(), "b");
  EXPECT_EQ(*rx.try_recv(), "c");
  EXPECT_FALSE(rx.try_recv());
}

TEST(Channel, EndsWhenEverySenderIsGone) {
  auto [tx, rx] = make_channel<int>(4);
  int wakes = 0;
  rx.set_waker([&] { ++wakes; });
  {
    auto copy = tx;
    EXPECT_EQ(copy.try_send(1), SendError::none);
  }
  EXPECT_FALSE(rx.finished());
  tx = Sender<int>();
  EXPECT_FALSE(rx.finished());  // one entry still waits
  EXPECT_EQ(*rx.try_recv(), 1);
  EXPECT_TRUE(rx.finished());
  EXPECT_EQ(wakes, 2);  // the push and the last sender leaving
}

TEST(Channel, SendToAGoneReceiverIsClosed) {
  auto [tx, rx] = make_channel<int>(4);
  { auto gone = std::move(rx); }
  EXPECT_EQ(tx.try_send(1), SendError::closed);
}

TEST(EventSink, FullInterfaceQueueDropsWithoutRepaint) {
  auto [tx, rx] = make_channel<UiEvent>(UI_EVENT_QUEUE_CAPACITY);
  int repaints = 0;
  UiEventSink sink{tx, std::make_shared<VideoFrameMap>(), [&] { ++repaints; }};
  for (std::size_t i = 0; i < UI_EVENT_QUEUE_CAPACITY + 1; ++i) post_ui_error(sink, "");
  EXPECT_EQ(repaints, static_cast<int>(UI_EVENT_QUEUE_CAPACITY));
  auto first = rx.try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<nlohmann::json>(*first), (nlohmann::json{{"t", "error"}, {"message", ""}}));
  post_ui_error(sink, "x");
  EXPECT_EQ(repaints, static_cast<int>(UI_EVENT_QUEUE_CAPACITY) + 1);
}
