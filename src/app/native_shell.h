// The desktop shell around the interface: one SDL window with an OpenGL
// context and a Dear ImGui context. It draws a frame only when something asks
// for one (input, a posted repaint, a deadline, a change the app watches for),
// so an idle client sleeps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "state/app_state.h"

struct NativeOptions {
  std::string title;
  int width = 0, height = 0;  // inner size in points
  int min_width = 0, min_height = 0;
  std::vector<std::uint8_t> icon_rgba;  // empty = no icon
  int icon_width = 0, icon_height = 0;
  std::function<void()> on_frame_presented;  // after each swap; used by measurements
  // Runs on a helper thread while the window and GL context are being made
  // (font atlas building is the slow part of start-up). Nothing else uses the
  // toolkit context until it returns.
  std::function<void(struct ImGuiContext*)> warm_up;
};

class ShellApp {
 public:
  virtual ~ShellApp() = default;
  virtual void frame() = 0;  // one frame of the interface, between NewFrame and Render
  virtual void file_dropped(std::string path) { (void)path; }  // a file dropped on the window
  // Writes what must outlive the process (the settings) now: the process
  // is about to end without the usual shutdown.
  virtual void save_now() {}
  // State that changes without an event (a voice's level, a clock) may change
  // what the window shows: seconds until the shell should look again, or a
  // negative number when there is nothing to watch.
  virtual double watch_interval() { return -1.0; }
  // Whether the watched state differs from what the last frame drew; the
  // shell draws a frame only then.
  virtual bool watched_state_changed() { return false; }
};

class ExtraWindowHost;

struct ShellContext {
  ShellHooks hooks;
  std::shared_ptr<TextureHost> texture_host;
  std::shared_ptr<ExtraWindowHost> extra_windows;  // the HUD, the quick panel, the pop-out viewer
  std::function<void()> quit;                      // ends the loop after the current frame
};

// Runs until the window is closed (or SIGTERM arrives); returns the exit status.
// Tells the user why the client does not start: a message box when the
// desktop allows one, and always the standard error.
void show_start_failure(const std::string& title, const std::string& text);

int run_native_shell(const NativeOptions& options,
                     const std::function<std::unique_ptr<ShellApp>(ShellContext&)>& create);
