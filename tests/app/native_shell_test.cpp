// The window shell under a real X display: a burst of typed keys is applied
// completely although nothing else wakes the loop afterwards.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/native_shell.h"
#include "imgui.h"
#include "imgui_stdlib.h"
#include "imgui_internal.h"

namespace {
void push_key(SDL_Keycode key, SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = scancode;
  e.key.windowID = 0;
  SDL_PushEvent(&e);
}
// Text input is a separate SDL event from the key press, and the text field takes its characters
// from it. snprintf keeps the copy within the event's fixed buffer and ends it with a zero.
void push_text(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof(e.text.text), "%s", text);
  SDL_PushEvent(&e);
}

// Shows one text field over the whole window, feeds itself the keys and quits once the field holds
// all of them. shown_ refers to a string of the test, which must outlive the app.
class TypingApp final : public ShellApp {
 public:
  TypingApp(ShellContext& shell, std::string expected, std::string& shown)
      : quit_(shell.quit), expected_(std::move(expected)), shown_(shown) {}
  void frame() override {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("typing", nullptr, ImGuiWindowFlags_NoDecoration);
    if (frames_ == 0) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##field", &text);
    ImGui::End();
    shown_ = text;
    // The burst waits for the second frame because the focus asked for in the first must reach the
    // field before characters arrive. Twelve letters make 36 events.
    if (++frames_ == 2) {
      // One burst, as a fast typist or xdotool delivers it; nothing follows it.
      for (char c : expected_) {
        auto key = static_cast<SDL_Keycode>(c);
        // Works for lowercase a to z, whose scancodes are consecutive: 'c' gives SDL_SCANCODE_A +
        // 2.
        auto scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
        push_key(key, scancode, true);
        push_text(std::string(1, c).c_str());
        push_key(key, scancode, false);
      }
    }
    if (text == expected_ && !done_) {
      done_ = true;
      quit_();
    }
  }
  std::string text;

 private:
  std::function<void()> quit_;
  std::string expected_;
  std::string& shown_;
  int frames_ = 0;
  bool done_ = false;
};
}  // namespace

TEST(NativeShell, ABurstOfTypedKeysIsAppliedWithoutFurtherEvents) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  NativeOptions options;
  options.title = "shell-test";
  options.width = 320;
  options.height = 200;
  options.min_width = 100;
  options.min_height = 100;
  std::string typed;
  std::atomic<bool> finished{false};
  std::function<void()> quit;
  std::thread watchdog;
  int status = run_native_shell(options, [&](ShellContext& shell) -> std::unique_ptr<ShellApp> {
    quit = shell.quit;
    // Runs beside the shell so that a loop that stays asleep ends in a failed comparison instead
    // of a hanging test. quit is assigned before the thread starts, and the locals it refers to
    // live until the join.
    watchdog = std::thread([&] {
      for (int i = 0; i < 100 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!finished) quit();  // give up after 5 s
    });
    return std::make_unique<TypingApp>(shell, "abcdefghijkl", typed);
  });
  // Set before the join; otherwise the watchdog would wait out its 5 s and call quit after the
  // shell has returned.
  finished = true;
  watchdog.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(typed, "abcdefghijkl");
}
