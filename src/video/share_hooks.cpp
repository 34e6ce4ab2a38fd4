/*
 * Fills a table of callbacks through which code that knows only ServiceHooks reaches share
 * sessions and capture lists, and rebuilds the record's monitor list. The lambdas capture nothing
 * and receive their session or AppState on each call, so the table holds no pointer to either.
 * Both list rebuilds clear the old entries first, so an index taken earlier may name another entry
 * afterwards.
 */
#include "video/share_hooks.h"

#include "state/app_state.h"
#include "video/camera_inset.h"
#include "video/screen_session.h"

void list_monitors(AppState& app) {
  app.monitors.clear();
  int number = 0;
  for (const CaptureMonitor& m : list_capture_monitors()) {
    ++number;
    MonitorRect rect;
    rect.x = m.work_area.x;
    rect.y = m.work_area.y;
    rect.width = m.work_area.width;
    rect.height = m.work_area.height;
    // The label shows the full bounds while the rectangle holds the work area, so a screen
    // labelled 1920 × 1080 can have a smaller stored height.
    rect.label = "Экран " + std::to_string(number) + "   ·   " + std::to_string(m.bounds.width) + " × " +
                 std::to_string(m.bounds.height);
    app.monitors.push_back(std::move(rect));
  }
}

void install_share_hooks(ServiceHooks& services) {
  services.capture_flags = [](const CaptureSession& session) {
    return std::optional<CaptureFlags>(CaptureFlags{std::int64_t(session.state->serial), session.state->paused.load(),
                                                    session.state->app_audio_muted.load(),
                                                    composition_camera_status(session).has_value()});
  };
  services.set_has_viewers = [](CaptureSession& session, bool has) { return set_share_has_viewers(session, has); };
  services.request_key_frame = [](CaptureSession& session) { request_share_key_frame(session); };
  // A session without state still reports its name, with an empty status text.
  services.capture_labels = [](const CaptureSession& session) {
    return std::pair<std::string, std::string>(session.source_name,
                                               session.state ? share_status_text(session) : std::string());
  };
  services.set_pressure = [](CaptureSession& session) { signal_share_pressure(session); };
  services.list_capture_sources = [](AppState& app) {
    app.share_sources.clear();
    for (ShareSource& source : list_capture_sources())
      app.share_sources.push_back(std::make_shared<ShareSource>(std::move(source)));
  };
  services.share_source_kind = [](const ShareSource& source) { return source.kind; };
  services.list_monitors = [](AppState& app) { list_monitors(app); };
}
