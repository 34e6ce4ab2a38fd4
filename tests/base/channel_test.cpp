/*
 * Exercises the bounded queue that carries values between a sender and a receiver, and the
 * interface event queue built on it. Sends never wait: they report success, a full queue or a
 * departed receiver. Later tests add a second bound, the total weight of the waiting entries, next
 * to their number.
 */
#include <gtest/gtest.h>

#include "base/events.h"
#include "media/video_frame_store.h"

TEST(Channel, FullQueueRefusesAndKeepsTheValue) {
  auto [tx, rx] = make_channel<std::string>(2);
  std::string a = "a", b = "b", c = "c";
  EXPECT_EQ(tx.try_send(std::move(a)), SendError::none);
  EXPECT_EQ(tx.try_send(std::move(b)), SendError::none);
  // std::move is just a cast, so a refused send can leave the string untouched; the same value is
  // sent again below once there is room.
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
  // Assigning an empty sender drops the last live one. The copy made above has already gone, and
  // its leaving did not end the channel or wake the receiver.
  tx = Sender<int>();
  EXPECT_FALSE(rx.finished());  // one entry still waits
  EXPECT_EQ(*rx.try_recv(), 1);
  EXPECT_TRUE(rx.finished());
  EXPECT_EQ(wakes, 2);  // the push and the last sender leaving
}

// Moving the receiver into a local that ends at once destroys it, leaving tx without a partner.
TEST(Channel, SendToAGoneReceiverIsClosed) {
  auto [tx, rx] = make_channel<int>(4);
  { auto gone = std::move(rx); }
  EXPECT_EQ(tx.try_send(1), SendError::closed);
}

TEST(EventSink, FullInterfaceQueueDropsWithoutRepaint) {
  auto [tx, rx] = make_channel<UiEvent>(UI_EVENT_QUEUE_CAPACITY);
  int repaints = 0;
  UiEventSink sink{tx, std::make_shared<VideoFrameStore>(), [&] { ++repaints; }};
  // One more post than fits. The last is dropped, and it must not ask for a repaint, as there is
  // nothing new to draw.
  for (std::size_t i = 0; i < UI_EVENT_QUEUE_CAPACITY + 1; ++i) post_ui_error(sink, "");
  EXPECT_EQ(repaints, static_cast<int>(UI_EVENT_QUEUE_CAPACITY));
  auto first = rx.try_recv();
  ASSERT_TRUE(first);
  ASSERT_TRUE(std::holds_alternative<LocalEvent>(*first));
  EXPECT_EQ(std::get<LocalEvent>(*first).value, (nlohmann::json{{"t", "error"}, {"message", ""}}));
  post_ui_error(sink, "x");
  EXPECT_EQ(repaints, static_cast<int>(UI_EVENT_QUEUE_CAPACITY) + 1);
}

// The bounds are 10 entries and a weight of 100. An entry of 150 gets into the empty queue, as it
// could otherwise never be sent; 60 + 40 reaches the bound exactly and passes, and one byte more
// is refused. At the end 40 and 60 remain, hence two waiting.
TEST(Channel, AWeighedQueueTakesEntriesWhileTheirWeightFitsAndAlwaysOneWhenEmpty) {
  auto [tx, rx] = make_weighed_channel<std::string>(10, 100, [](const std::string& s) { return s.size(); });
  struct Step {
    const char* name;
    std::size_t send;  // bytes of the entry sent, 0: take one instead
    SendError expected;
  };
  const Step steps[] = {
      {"an entry heavier than the bound into the empty queue", 150, SendError::none},
      {"anything behind it", 1, SendError::full},
      {"taken", 0, SendError::none},
      {"sixty", 60, SendError::none},
      {"forty more fill the bound exactly", 40, SendError::none},
      {"one byte beyond", 1, SendError::full},
      {"taken", 0, SendError::none},
      {"room again", 60, SendError::none},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.send == 0) {
      EXPECT_TRUE(rx.try_recv().has_value());
      continue;
    }
    EXPECT_EQ(tx.try_send(std::string(step.send, 'x')), step.expected);
  }
  EXPECT_EQ(rx.waiting(), 2u);
}

TEST(Channel, TheInterfaceQueueWeighsServerMessagesByWhatTheyHold) {
  auto [tx, rx] = make_ui_event_channel();
  nlohmann::json heavy = nlohmann::json::array();
  for (int i = 0; i < 1'000'000; ++i) heavy.push_back(nlohmann::json::array());
  // Above half the bound, so two such values cannot wait together.
  EXPECT_GT(ui_event_weight(UiEvent(heavy)), UI_EVENT_QUEUE_BYTES / 2);
  EXPECT_EQ(tx.try_send(UiEvent(heavy)), SendError::none);
  // A second value of the same size waits until the first was taken; small
  // messages still pass.
  EXPECT_EQ(tx.try_send(UiEvent(heavy)), SendError::full);
  EXPECT_EQ(tx.try_send(UiEvent(nlohmann::json{{"t", "pong"}})), SendError::none);
  ASSERT_TRUE(rx.try_recv());
  // The small message is still queued at this point, so the large value fits next to it once the
  // first large one has been taken.
  EXPECT_EQ(tx.try_send(UiEvent(std::move(heavy))), SendError::none);
}
