/*
 * Hands the subsystems that know only the CallControls interface over to the free functions of the
 * call view. The adapter keeps no state, so everything it changes lies in the AppState passed with
 * each call. The leading :: matters wherever a method shares its name with the free function:
 * without it the method would call itself without end.
 */
#include "call/call_controls.h"

#include "call/call_actions.h"
#include "call/stream_views.h"
#include "state/app_state.h"

namespace {
class LiveCallControls final : public CallControls {
 public:
  void open_call_view(AppState& app) override { ::open_call_view(app); }
  void leave_call_view(AppState& app) override { ::leave_call_view(app); }
  void leave_full_screen(AppState& app) override { set_call_full_screen(app, false); }
  void toggle_camera(AppState& app) override { ::toggle_camera(app); }
  void update_camera_subscriptions(AppState& app) override { ::update_camera_subscriptions(app); }
  std::int64_t voice_room_of_call(const AppState& app) override { return call_chat_room(app); }
  void ring_incoming_call(AppState& app, const nlohmann::json& event) override { ::ring_incoming_call(app, event); }
  void send_decline_call(AppState& app) override { ::send_decline_call(app); }
  void watch_stream(AppState& app) override { ::watch_stream(app); }
  void stop_watching(AppState& app) override { stop_watching_streams(app); }
  void stop_screen_share(AppState& app) override { ::stop_screen_share(app); }
};
}  // namespace

std::shared_ptr<CallControls> make_call_controls() { return std::make_shared<LiveCallControls>(); }
