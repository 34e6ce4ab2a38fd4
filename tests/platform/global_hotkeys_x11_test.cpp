/*
 * Presses real key combinations through XTest and checks which ones the global hotkeys report as
 * pressed or as taken by someone else. The hotkeys call back into Reports, which stores the codes
 * under a lock and wakes a waiting test. started() pauses after the start so that the grabs are in
 * place before a test sends keys or looks at the refusals. Competing grabs are made on the
 * fixture's own display connection, and the X server refuses the second client that asks for the
 * same combination.
 */
#include "platform/global_hotkeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/x_errors.h"

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {
using namespace std::chrono_literals;

// The callbacks keep a pointer to this object, so it must outlive the hotkeys. The tests declare
// it before them, and it is therefore destroyed after them.
struct Reports {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::uint8_t> pressed, taken;

  GlobalHotkeyCallbacks callbacks() {
    GlobalHotkeyCallbacks c;
    c.pressed = [this](std::uint8_t code) { add(pressed, code); };
    c.taken = [this](std::uint8_t code) { add(taken, code); };
    return c;
  }
  void add(std::vector<std::uint8_t>& list, std::uint8_t code) {
    // Both lists share this one lock. The list is passed by reference before the lock is held, but
    // its contents are touched only under it.
    std::lock_guard held(lock);
    list.push_back(code);
    changed.notify_all();
  }
  std::vector<std::uint8_t> wait_pressed(std::size_t count, std::chrono::milliseconds timeout = 3s) {
    std::unique_lock held(lock);
    // On a timeout the wait simply ends and the codes so far are returned, so a failed comparison
    // shows what did arrive.
    changed.wait_for(held, timeout, [&] { return pressed.size() >= count; });
    return pressed;
  }
};

// Real key input through XTest on the test's display.
class X11InputGlobalHotkeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !(display = XOpenDisplay(nullptr))) GTEST_SKIP() << "no X display";
    // A refused grab comes back as an X error, and Xlib's default handler would end the whole test
    // program.
    install_x_error_handler();
  }
  void TearDown() override {
    if (!display) return;
    // The lock state belongs to the X server, not to this connection, and would carry over into
    // the next test.
    set_num_lock(false);
    XCloseDisplay(display);
  }
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down, CurrentTime);
    XSync(display, False);
  }
  void combo(KeySym letter, int presses = 1) {
    // The modifiers go down before the letter and come up after it, since a grab matches the
    // modifiers held at the moment of the press.
    key(XK_Control_L, true);
    key(XK_Shift_L, true);
    for (int i = 0; i < presses; ++i) key(letter, true);  // more than one: a held key repeating
    key(letter, false);
    key(XK_Shift_L, false);
    key(XK_Control_L, false);
  }
  void set_num_lock(bool on) {
    // Mod2 is where Num Lock conventionally sits. The first mask picks the modifier to change, the
    // second gives its new state.
    XkbLockModifiers(display, XkbUseCoreKbd, Mod2Mask, on ? Mod2Mask : 0);
    XSync(display, False);
  }
  // Gives the thread time to grab its keys.
  static std::unique_ptr<GlobalHotkeys> started(std::vector<std::uint8_t> codes, Reports& reports) {
    auto keys = GlobalHotkeys::start("voice-shortcuts", std::move(codes), reports.callbacks());
    std::this_thread::sleep_for(300ms);
    return keys;
  }
  Display* display = nullptr;
};

TEST_F(X11InputGlobalHotkeys, PressesArriveOnceWithAndWithoutNumLock) {
  Reports reports;
  auto keys = started({'M', 'D'}, reports);
  ASSERT_TRUE(keys);
  combo(XK_m);
  EXPECT_EQ(reports.wait_pressed(1), std::vector<std::uint8_t>{'M'});
  set_num_lock(true);
  // Three presses of D without a release between them count as one, which is why the list below
  // holds a single 'D'.
  combo(XK_d, 3);
  combo(XK_m);
  EXPECT_EQ(reports.wait_pressed(3), (std::vector<std::uint8_t>{'M', 'D', 'M'}));
  // A key nobody asked for, and a letter without the modifiers, are not reported.
  combo(XK_q);
  key(XK_m, true);
  key(XK_m, false);
  std::this_thread::sleep_for(200ms);
  // Asks for a fourth report that must not come; the short wait then returns the three there are.
  EXPECT_EQ(reports.wait_pressed(4, 10ms).size(), 3u);
  EXPECT_TRUE(reports.taken.empty());
}

TEST_F(X11InputGlobalHotkeys, ACombinationHeldElsewhereIsTakenAndTheOthersWork) {
  const Window root = DefaultRootWindow(display);
  const KeyCode s = XKeysymToKeycode(display, XK_s);
  // The fixture's connection holds Ctrl+Shift+S first, so the hotkeys' own grab of it is refused.
  XGrabKey(display, s, ControlMask | ShiftMask, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  Reports reports;
  auto keys = started({'M', 'S', 'P'}, reports);
  ASSERT_TRUE(keys);
  {
    // The inner block gives the lock back before the next press. Held any longer, it would block
    // the callback, and wait_pressed() would lock the same mutex twice.
    std::lock_guard held(reports.lock);
    EXPECT_EQ(reports.taken, std::vector<std::uint8_t>{'S'});
  }
  combo(XK_p);
  EXPECT_EQ(reports.wait_pressed(1), std::vector<std::uint8_t>{'P'});
  XUngrabKey(display, s, ControlMask | ShiftMask, root);
  XSync(display, False);
}

TEST_F(X11InputGlobalHotkeys, ARefusalIsReportedWhileAnotherPartOfTheProcessSwapsTheErrorHandler) {
  const Window root = DefaultRootWindow(display);
  const KeyCode s = XKeysymToKeycode(display, XK_s);
  XGrabKey(display, s, ControlMask | ShiftMask, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  // As the toolkit does while it makes a window: its own handler, which
  // swallows every error, in place of ours most of the time.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      // The foreign handler is in place for 2 ms and ours for about 0.1 ms in turn, so a refusal
      // will mostly arrive while ours is not installed.
      XErrorHandler ours = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
      std::this_thread::sleep_for(2ms);
      XSetErrorHandler(ours);
      std::this_thread::sleep_for(100us);
    }
  });
  int reported = 0;
  const int starts = 8;
  for (int i = 0; i < starts; ++i) {
    Reports reports;
    auto keys = started({'S'}, reports);
    // Declared last and so released first: the lock is free again by the time the hotkeys are
    // destroyed.
    std::lock_guard held(reports.lock);
    // Adds 1 for a round with exactly one refusal. Rounds are counted and not asserted, because an
    // early return would destroy the running thread object, which ends the program.
    reported += reports.taken == std::vector<std::uint8_t>{'S'};
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(reported, starts);
  XUngrabKey(display, s, ControlMask | ShiftMask, root);
  XSync(display, False);
}

TEST_F(X11InputGlobalHotkeys, StoppingLetsGoOfEveryCombination) {
  Reports reports;
  // Destroying the returned object at once is the stop under test.
  started({'M'}, reports).reset();
  // Another program can now take every variant of the combination.
  const Window root = DefaultRootWindow(display);
  const KeyCode m = XKeysymToKeycode(display, XK_m);
  // A grab matches one exact modifier state, so Caps Lock and Num Lock make four variants:
  // neither, either one, and both. Each must be free again.
  for (unsigned int extra : {0u, static_cast<unsigned int>(LockMask), static_cast<unsigned int>(Mod2Mask),
                             static_cast<unsigned int>(LockMask | Mod2Mask)})
    XGrabKey(display, m, ControlMask | ShiftMask | extra, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  // The sync before this has brought back the replies to all four grabs, so a refusal of one would
  // be known by now.
  EXPECT_EQ(take_x_error(display), Success);
  XUngrabKey(display, m, AnyModifier, root);
  XSync(display, False);
}
}  // namespace
