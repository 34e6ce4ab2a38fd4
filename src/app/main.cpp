/*
 * Starts the client: it claims the single instance, checks the data folder, then gives the native
 * shell the window options and a factory for the application. The factory builds the application
 * record from the shell's hooks plus the product's controls and network, and wraps it in an object
 * the shell drives frame by frame. Between frames the shell can ask that object whether the
 * watched call state has moved since the last drawn frame.
 */
#include "app/main.h"

#include <thread>

#include "state/app_state.h"
#include "app/audio_wiring.h"
#include "call/call_controls.h"
#include "app/desktop_wiring.h"
#include "app/frame_watch.h"
#include "media/embedded_images.h"
#include "app/native_shell.h"
#include "app/private_storage.h"
#include "app/single_instance.h"
#include "app/update.h"
#include "assets/embedded.h"
#include "net/network_thread.h"
#include "state/network_config.h"
#include "state/settings.h"
#include "platform/app_data.h"
#include "platform/process_signals.h"
#include "ui/fonts.h"
#include "video/share_controls.h"
#include "video/video_router.h"

namespace {
class KestruneApp final : public ShellApp {
 public:
  explicit KestruneApp(std::unique_ptr<AppState> app) : app_(std::move(app)) {}
  // Settings changed in memory only (a slider, a window's choice) reach the
  // disk however the program ends: closed, signalled or left by its desktop.
  ~KestruneApp() override { save_settings(*app_); }
  void save_now() override { save_settings(*app_); }
  void frame() override {
    update_app(*app_);
    // Read after the update, so later looks compare against the state this frame ended with.
    drawn_ = read_frame_watch(*app_);
  }
  double watch_interval() override { return frame_watch_interval(*app_); }
  // A look does not replace `drawn_`; only a frame does, so a difference keeps being reported
  // until it is drawn or goes away.
  bool watched_state_changed() override { return frame_watch_wants_frame(drawn_, read_frame_watch(*app_)); }
  void file_dropped(std::string path) override { app_->dropped_files.push_back(std::move(path)); }

 private:
  std::unique_ptr<AppState> app_;
  FrameWatch drawn_;  // what the last frame showed of the watched state
};
}  // namespace

NativeOptions main_window_options() {
  NativeOptions options;
  options.title = "Kestrune";
  options.width = 1380;
  options.height = 842;
  options.min_width = 900;
  options.min_height = 600;
  options.warm_up = [](ImGuiContext* context) {
    // Images decode on a second thread while the fonts install on this one; the join keeps warm-up
    // from returning before both are done.
    std::thread images(predecode_embedded_images);
    install_fonts(context);
    images.join();
  };
  // When the logo does not decode, the icon fields keep their defaults and the window still opens.
  if (auto icon = decode_embedded_png(embedded_assets().logo)) {
    options.icon_rgba = std::move(icon->rgba);
    options.icon_width = icon->width;
    options.icon_height = icon->height;
  }
  return options;
}

BuildContext client_build_context(const ShellContext& shell) {
  BuildContext context;
  context.controls.call = make_call_controls();
  context.controls.share = make_share_controls();
  context.controls.desktop = make_desktop_controls(shell.extra_windows);
  context.controls.audio = make_audio_controls();
  context.gui = shell.hooks;
  context.texture_host = shell.texture_host;
  context.start_network = [](UiEventSink sink, SharedVoiceEngine voice) {
    SessionConfig config = client_session_config();
    config.spawn_video_router = [](std::shared_ptr<VideoFrameStore> store, std::function<void()> repaint) {
      return spawn_video_router(std::move(store), std::move(repaint));
    };
    return start_network(std::move(config), std::move(sink), voice_frame_sink(std::move(voice)));
  };
  return context;
}

std::unique_ptr<ShellApp> create_client(ShellContext& shell) {
  return std::make_unique<KestruneApp>(build_app(client_build_context(shell)));
}

int client_main(int argc, char** argv) {
  ignore_broken_pipe_signal();
  std::optional<std::string> argument;
  if (argc > 1 && argv[1]) argument = std::string(argv[1]);
  InstanceClaim claim = claim_single_instance(argument);
  // Tested before the claim itself, so a refused folder shows its message and exits with 1 even if
  // the claim failed as well.
  if (auto refused = app_data_folder_notice(claim.folder, app_data_folder())) {
    show_start_failure("Kestrune", *refused);
    return 1;
  }
  // Not getting the claim is a normal end, hence exit code 0 and no window.
  if (!claim.claimed) return 0;

  int result = run_native_shell(main_window_options(), create_client);
  // The lock is held until the shell has returned, so the claim covers its whole run.
  claim.lock.close();
  return result;
}
