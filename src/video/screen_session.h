// A share session: one source (a monitor or a window) captured on a thread
// of its own, composed (crop, camera inset, local preview) and, while
// somebody watches, encoded as H.264 and sent as video chunks through the
// request queue by the session's sender thread. The interface keeps the
// handle; releasing it stops the session. Handle and threads meet in one
// shared state of locks and single-byte atomic flags; a worker clears a
// request flag with an exchange so a request raised meanwhile is not lost.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/events.h"
#include "platform/camera.h"
#include "platform/screen_capture.h"
#include "video/frame_fit.h"

// One shareable source. `kind`: 0 monitor, 1 window, 2 camera (the share
// dialog's numbers).
struct ShareSource {
  std::string name;
  int kind = 0;
  DesktopRect monitor;           // kind 0
  std::uint64_t window = 0;      // kind 1
  std::uint32_t process_id = 0;  // kind 1: the owner when the list was made
  std::string camera_id;         // kind 2: the camera's device id
};

struct ShareQuality {
  std::uint32_t height = 1080;
  std::uint32_t fps = 30;
  std::uint32_t mbps = 6;
  bool slides = false;  // screen-content encoding
  bool cursor = true;   // the pointer is captured
  bool sound = false;   // application audio is captured
  bool operator==(const ShareQuality&) const = default;
};

// The newest picture of the camera drawn over a share, filled by the camera's thread.
struct CameraPicture {
  std::vector<std::uint8_t> bgra;
  std::uint32_t width = 0, height = 0;
  std::chrono::steady_clock::time_point taken{};
};
struct CompositionCamera {
  std::mutex lock;
  std::shared_ptr<const CameraPicture> newest;
  std::atomic<bool> stop{false};       // the inset was removed or replaced
  std::atomic<bool> new_frame{false};  // a new picture or layout: compose again
  std::atomic<bool> failed{false};     // the camera's thread ended with an error
};
struct CompositionInset {
  std::string camera_name;
  std::shared_ptr<CompositionCamera> camera;
};

// What a share starts with: the crop, and the camera inset with its layout.
struct ShareComposition {
  CropRect crop;
  PipLayout layout;
  std::optional<ShareSource> camera;
};

struct ScreenSessionState {
  std::mutex status_lock;
  std::string status = "Запуск…";
  std::uint64_t serial = 0;
  std::mutex preview_lock;
  std::optional<PreviewFrame> preview;
  // Asks the interface for a frame once a new preview waits; the interface
  // draws its own share at the preview's rate, not at the share's.
  std::function<void()> preview_ready;  // written before any thread starts
  CropRect crop;  // written before any thread starts
  std::mutex camera_lock;
  std::optional<CompositionInset> inset;
  PipLayout layout;
  std::atomic<std::uint64_t> generation{0};
  std::mutex quality_lock;
  ShareQuality quality;
  // The camera a camera share reads, so that stopping the share ends the
  // device's wait (and the retry pause) at once instead of being waited out.
  std::mutex device_lock;
  std::condition_variable device_wake;
  Camera* device = nullptr;  // set by the sender while it holds the camera open
  bool stopping = false;
  std::atomic<bool> running{true}, changed{false}, app_audio_active{false}, has_viewers{false}, paused{false},
      app_audio_muted{false}, pressure{false}, preview_wanted{true}, preview_large{false}, preview_only{false},
      camera_source{false};
};

// The interface's handle of a session. Releasing it stops the session: the
// threads see `running` clear at their next turn, and no "screen_end" comes.
struct CaptureSession {
  std::string source_name;
  std::shared_ptr<ScreenSessionState> state;
  std::thread sender;
  CaptureSession() = default;
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;
  ~CaptureSession();
};

std::shared_ptr<CaptureSession> start_screen_share(const ShareSource& source, ShareQuality quality,
                                                   CommandSender requests, UiEventSink sink, bool preview_only,
                                                   const ShareComposition& composition);
std::shared_ptr<CaptureSession> start_share_preview(const ShareSource& source, bool cursor, UiEventSink sink,
                                                    const ShareComposition& composition);

void set_share_quality(CaptureSession& session, const ShareQuality& quality);
ShareQuality share_quality(const CaptureSession& session);
void set_share_paused(CaptureSession& session, bool paused);
std::optional<PreviewFrame> take_preview_frame(CaptureSession& session);
std::string share_status_text(const CaptureSession& session);
// Returns whether the flag changed; a change also asks for a key frame.
bool set_share_has_viewers(CaptureSession& session, bool has_viewers);
void request_share_key_frame(CaptureSession& session);
void signal_share_pressure(CaptureSession& session);

// The source list of the share dialog: monitors, then windows, then cameras.
std::vector<ShareSource> list_capture_sources();
// "Экран {n}   ·   {w} × {h}   ·   {friendly name}"; without a name the
// label ends with the size.
std::string monitor_source_label(int number, int width, int height, const std::string& friendly_name);
// The running share's line: "{h}p · {fps} к/с · {rate} Мбит/с" ("авто · " in
// front while the picture is reduced); the frame rate is left out below one
// frame a second.
std::string share_status_line(bool reduced, unsigned height, double frames_per_second, double megabits_per_second);
