/*
 * Connects the application record to capture sessions through the share control interface. Most
 * session calls forward to the free functions of the session module once the session is known to
 * have its shared state; without it they do nothing or return an empty value or false. The list
 * calls clear the record's list and fill it anew, so an index kept from before may name another
 * entry afterwards.
 */
#include "video/share_controls.h"

#include "state/app_state.h"
#include "video/camera_inset.h"
#include "video/screen_session.h"

// Numbers follow the enumeration order from 1. The label shows the full bounds, while the
// rectangle kept is the work area, so the two sizes can differ.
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
    rect.label = "Экран " + std::to_string(number) + "   ·   " + std::to_string(m.bounds.width) + " × " +
                 std::to_string(m.bounds.height);
    app.monitors.push_back(std::move(rect));
  }
}

namespace {
class LiveShareControls final : public ShareControls {
 public:
  std::optional<CaptureFlags> capture_flags(const CaptureSession& session) override {
    if (!session.state) return std::nullopt;
    return CaptureFlags{std::int64_t(session.state->serial), session.state->paused.load(),
                        session.state->app_audio_muted.load(), composition_camera_status(session).has_value()};
  }
  void request_key_frame(CaptureSession& session) override {
    if (session.state) request_share_key_frame(session);
  }
  std::pair<std::string, std::string> capture_labels(const CaptureSession& session) override {
    return {session.source_name, session.state ? share_status_text(session) : std::string()};
  }
  std::optional<RgbaImage> take_preview_frame(CaptureSession& session, bool focused) override {
    if (!session.state) return std::nullopt;
    // Asked before the take: the next picture is made at the size the call view shows it.
    session.state->preview_large = focused;
    // The leading :: is needed: inside the class the plain name finds this two-argument member and
    // hides the free function.
    auto frame = ::take_preview_frame(session);
    if (!frame) return std::nullopt;
    return RgbaImage{int(frame->width), int(frame->height), std::move(frame->rgba)};
  }
  bool set_has_viewers(CaptureSession& session, bool has) override {
    // False covers both "no state" and "flag already had this value".
    return session.state && set_share_has_viewers(session, has);
  }
  void set_pressure(CaptureSession& session) override {
    if (session.state) signal_share_pressure(session);
  }
  void set_share_paused(CaptureSession& session, bool paused) override {
    if (session.state) ::set_share_paused(session, paused);
  }
  void list_capture_sources(AppState& app) override {
    app.share_sources.clear();
    // Each source gets its own shared pointer, so a holder of an old entry keeps it alive after
    // the list is replaced.
    for (ShareSource& source : ::list_capture_sources())
      app.share_sources.push_back(std::make_shared<ShareSource>(std::move(source)));
  }
  int share_source_kind(const ShareSource& source) override { return source.kind; }
  void list_monitors(AppState& app) override { ::list_monitors(app); }
};
}  // namespace

std::shared_ptr<ShareControls> make_share_controls() { return std::make_shared<LiveShareControls>(); }
