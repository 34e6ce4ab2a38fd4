/*
 * Shows desktop notifications from one detached thread fed by a bounded channel, and starts that
 * thread on demand. The interface thread adds requests with try_send, the channel's waker raises a
 * flag in a shared Wakeup, and the thread sleeps on that flag once try_recv finds nothing. The
 * time of the last toast and the server's id for each room live on the thread's stack, so they
 * need no lock.
 */
#include "desktop/toast_worker.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "state/app_state.h"

namespace {
// Wakes the worker when a request arrives or the last sender goes.
struct Wakeup {
  std::mutex lock;
  std::condition_variable signal;
  // Remembers a wake-up that comes between the worker's empty try_recv and its wait; without the
  // flag that signal would be lost and the request would lie there until the next one.
  bool pending = false;

  void notify() {
    {
      std::lock_guard held(lock);
      pending = true;
    }
    signal.notify_one();
  }
  void wait() {
    std::unique_lock held(lock);
    signal.wait(held, [&] { return pending; });
    pending = false;
  }
};
}  // namespace

void run_toast_thread(UiEventSink sink, Receiver<ToastRequest> queue, const ToastWorkerSetup& setup) {
  auto wakeup = std::make_shared<Wakeup>();
  queue.set_waker([wakeup] { wakeup->notify(); });
  std::unique_ptr<NotificationServer> server = setup.connect ? setup.connect() : nullptr;
  if (!server) {
    post_ui_error(sink, TOASTS_UNAVAILABLE_TEXT);
    return;
  }
  auto last_shown = setup.clock() - std::chrono::seconds(3);
  bool failure_reported = false;
  std::map<std::int64_t, std::uint32_t> shown_by_room;
  for (;;) {
    std::optional<ToastRequest> request = queue.try_recv();
    if (!request) {
      if (queue.finished()) break;
      wakeup->wait();
      continue;
    }
    const auto now = setup.clock();
    // With a toast at 0 ms, a request at 500 ms is dropped and one at 1100 ms goes out.
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last_shown) < TOAST_INTERVAL) continue;
    last_shown = now;
    DesktopNotification notification{request->title, request->body, 0};
    if (auto it = shown_by_room.find(request->room); it != shown_by_room.end()) notification.replaces_id = it->second;
    if (auto id = server->show(notification)) {
      shown_by_room[request->room] = *id;
    } else if (!failure_reported) {
      post_ui_error(sink, TOAST_FAILED_TEXT);
      failure_reported = true;
    }
  }
}

void spawn_toast_worker(AppState& app, ToastRequest request, const UiEventSink& sink, const ToastWorkerSetup& setup) {
  if (!app.toast_queue) {
    auto [tx, rx] = make_channel<ToastRequest>(TOAST_QUEUE_CAPACITY);
    try {
      std::thread(run_toast_thread, sink, std::move(rx), setup).detach();
    } catch (const std::system_error&) {
      return;
    }
    app.toast_queue = std::make_shared<ToastQueue>(ToastQueue{std::move(tx)});
  }
  (void)app.toast_queue->sender.try_send(std::move(request));
}
