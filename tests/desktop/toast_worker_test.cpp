/*
 * Drives the background worker that shows desktop notifications, using a fake server and a clock
 * the test moves by hand. spawn_toast_worker hands requests over through a bounded queue in
 * app->toast_queue; the worker connects, reads the clock for each request and calls show unless
 * the throttle drops it. FakeDesktop is the state shared by both threads, while errors come back
 * as events on app->events. A test must wait for a call or a clock read before it moves the clock,
 * or the worker may judge a request by the wrong time.
 */
#include "desktop/toast_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/app_fixture.h"

namespace {
using namespace std::chrono_literals;

// A notification server that records what it shows, and a clock the test sets.
struct FakeDesktop {
  // Guards calls, shown and next_id, which the worker changes inside show. The atomics are read
  // and written without it.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<DesktopNotification> shown;
  // Counts attempts, including those that fail and so add nothing to shown.
  std::size_t calls = 0;
  bool fail = false;
  std::atomic<std::int64_t> now_ms{0};
  std::atomic<int> clock_reads{0};  // one when the worker starts, then one per request it takes

  // A dropped request never reaches show, so its clock read is the only trace to wait for. After
  // about five seconds this gives up silently.
  void wait_for_reads(int count) {
    for (int i = 0; i < 5000 && clock_reads < count; ++i) std::this_thread::sleep_for(1ms);
  }
  std::uint32_t next_id = 100;

  // Returns the count instead of a yes or no, so the caller's comparison also catches extra calls
  // and prints the number after a timeout.
  std::size_t wait_for_calls(std::size_t count) {
    std::unique_lock held(lock);
    changed.wait_for(held, 5s, [&] { return calls >= count; });
    return calls;
  }
};

class RecordingServer final : public NotificationServer {
 public:
  explicit RecordingServer(std::shared_ptr<FakeDesktop> desktop) : desktop_(std::move(desktop)) {}
  std::optional<std::uint32_t> show(const DesktopNotification& n) override {
    std::lock_guard held(desktop_->lock);
    // Counted before the failure check, so a failed attempt wakes the waiter too. The lock is held
    // until the return, so whoever sees the new count also sees the finished list.
    ++desktop_->calls;
    desktop_->changed.notify_all();
    if (desktop_->fail) return std::nullopt;
    desktop_->shown.push_back(n);
    // A replacement keeps its id; new notifications count up from 100.
    return n.replaces_id ? n.replaces_id : desktop_->next_id++;
  }

 private:
  std::shared_ptr<FakeDesktop> desktop_;
};

class ToastWorker : public AppFixture {
 protected:
  ToastWorkerSetup setup() {
    ToastWorkerSetup s;
    // Both lambdas hold their own shared_ptr, so the fake desktop lives as long as the worker can
    // still call them.
    s.connect = [d = desktop] { return std::make_unique<RecordingServer>(d); };
    s.clock = [d = desktop] {
      ++d->clock_reads;
      return std::chrono::steady_clock::time_point(std::chrono::milliseconds(d->now_ms));
    };
    return s;
  }
  void toast(std::string title, std::int64_t room = 10) {
    spawn_toast_worker(*app, ToastRequest{std::move(title), "текст", room}, app->events, setup());
  }
  // Errors the worker posted, waiting a little for them.
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (const Json& e : own_events())
      if (e.value("t", "") == "error") out.push_back(e.value("message", ""));
    return out;
  }
  std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
};

TEST_F(ToastWorker, ShowsOneNotificationPerIntervalAndDropsTheRestOfABurst) {
  toast("первый");
  ASSERT_EQ(desktop->wait_for_calls(1), 1u);
  desktop->now_ms = 1000;
  toast("через секунду");  // dropped: less than 1100 ms after the first
  // One read at the start, one for the first toast and one for this one make three. Only then may
  // the clock move on.
  desktop->wait_for_reads(3);
  desktop->now_ms = 1099;
  toast("почти");  // dropped: the dropped one did not move the throttle
  desktop->wait_for_reads(4);
  // Exactly 1100 ms after the last one shown is enough.
  desktop->now_ms = 1100;
  toast("второй");
  ASSERT_EQ(desktop->wait_for_calls(2), 2u);
  desktop->now_ms = 2300;
  toast("третий", 11);
  ASSERT_EQ(desktop->wait_for_calls(3), 3u);
  std::lock_guard held(desktop->lock);
  ASSERT_EQ(desktop->shown.size(), 3u);
  EXPECT_EQ(desktop->shown[0].summary, "первый");
  EXPECT_EQ(desktop->shown[1].summary, "второй");
  EXPECT_EQ(desktop->shown[2].summary, "третий");
  // A room's notification replaces its previous one; another room's does not.
  EXPECT_EQ(desktop->shown[0].replaces_id, 0u);
  EXPECT_EQ(desktop->shown[1].replaces_id, 100u);
  EXPECT_EQ(desktop->shown[2].replaces_id, 0u);
}

TEST_F(ToastWorker, AFullQueueDropsTheFifthRequestAtOnce) {
  // The worker waits in its connection until released, so nothing is taken off the queue.
  auto release = std::make_shared<std::atomic<bool>>(false);
  ToastWorkerSetup s = setup();
  auto connect = s.connect;
  s.connect = [release, connect] {
    while (!*release) std::this_thread::sleep_for(1ms);
    return connect();
  };
  for (int i = 0; i < 4; ++i) spawn_toast_worker(*app, ToastRequest{"t" + std::to_string(i), "", 10}, app->events, s);
  ASSERT_TRUE(app->toast_queue);
  ToastRequest fifth{"пятый", "", 10};
  EXPECT_EQ(app->toast_queue->sender.try_send(std::move(fifth)), SendError::full);
  *release = true;
  // The clock still stands at 0, so after the release the first request is shown and the other
  // three fall within its interval.
  ASSERT_EQ(desktop->wait_for_calls(1), 1u);
}

TEST_F(ToastWorker, FailuresAreReportedOnceAndTheWorkerKeepsTrying) {
  desktop->fail = true;
  for (int i = 0; i < 3; ++i) {
    // Steps of 2000 ms are longer than the throttle's interval, so each request leads to an
    // attempt.
    desktop->now_ms = i * 2000;
    toast("n");
    ASSERT_EQ(desktop->wait_for_calls(i + 1), static_cast<std::size_t>(i + 1));
  }
  // Leaves time for a second error to arrive, as the check is that there is only one.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(errors(), std::vector<std::string>{TOAST_FAILED_TEXT});
}

TEST_F(ToastWorker, NoSessionBusIsReportedOnceAndLaterToastsAreDropped) {
  ToastWorkerSetup s = setup();
  // A null server is how connect tells the worker that there is no bus.
  s.connect = [] { return std::unique_ptr<NotificationServer>(); };
  spawn_toast_worker(*app, ToastRequest{"a", "", 10}, app->events, s);
  std::vector<std::string> seen;
  for (int i = 0; i < 200 && seen.empty(); ++i) {
    std::this_thread::sleep_for(5ms);
    seen = errors();
  }
  EXPECT_EQ(seen, std::vector<std::string>{TOASTS_UNAVAILABLE_TEXT});
  spawn_toast_worker(*app, ToastRequest{"b", "", 10}, app->events, s);
  std::this_thread::sleep_for(50ms);
  // The loop above already took the first error out, so an empty list means the second toast added
  // none.
  EXPECT_TRUE(errors().empty());
}

// If the angle brackets were replaced first, the ampersands of their entities would be escaped a
// second time.
TEST(NotificationMarkup, EscapesAmpersandFirstAndLeavesQuotes) {
  EXPECT_EQ(escape_notification_markup("a & b < c > d"), "a &amp; b &lt; c &gt; d");
  EXPECT_EQ(escape_notification_markup("&lt;"), "&amp;lt;");
  EXPECT_EQ(escape_notification_markup("\"it's\""), "\"it's\"");
}
}  // namespace
