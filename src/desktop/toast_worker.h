// Desktop notifications go out from one worker thread, so the interface never
// waits on the session bus. The thread starts with the first notification and
// lives until the program ends; it shows at most one notification every
// 1100 ms and drops the rest of a burst.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/channel.h"
#include "base/events.h"
#include "platform/desktop_notifications.h"

struct AppState;

inline constexpr std::size_t TOAST_QUEUE_CAPACITY = 4;
inline constexpr std::chrono::milliseconds TOAST_INTERVAL{1100};
inline constexpr const char* TOASTS_UNAVAILABLE_TEXT = "Системные уведомления недоступны";
inline constexpr const char* TOAST_FAILED_TEXT =
    "Системные уведомления недоступны. Проверьте службу уведомлений рабочего стола.";

struct ToastRequest {
  std::string title;
  std::string body;
  std::int64_t room = 0;
};

// What the worker needs of its surroundings; tests pass their own.
struct ToastWorkerSetup {
  std::function<std::unique_ptr<NotificationServer>()> connect = [] { return connect_notification_server(); };
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

// The sending end the record keeps once the worker runs.
struct ToastQueue {
  Sender<ToastRequest> sender;
};

// The worker's body: connects (on failure TOASTS_UNAVAILABLE_TEXT once and
// the end), then shows what arrives until every sender is gone. A
// notification of a room replaces that room's previous one on the server.
// The first failure to show posts TOAST_FAILED_TEXT; later ones are silent.
void run_toast_thread(UiEventSink sink, Receiver<ToastRequest> queue, const ToastWorkerSetup& setup);

// Interface thread: starts the worker on first use (keeping the sending end in
// the record) and queues the request without waiting; a full queue or a
// worker that has ended drops it without a word. A worker thread that cannot
// start is tried again with the next request.
void spawn_toast_worker(AppState& app, ToastRequest request, const UiEventSink& sink,
                        const ToastWorkerSetup& setup = {});
