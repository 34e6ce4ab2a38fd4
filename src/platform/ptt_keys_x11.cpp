// Push-to-talk on X11: keys from XQueryKeymap, the extra mouse buttons (X
// buttons 8 and 9) from the XInput2 pointer state, both on a connection of
// our own so the toolkit's connection is never touched from the encoder thread.
#include "platform/ptt_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/x_connection.h"

namespace {
using Clock = std::chrono::steady_clock;
// A display that could not be opened is tried again after this long.
constexpr std::chrono::seconds REOPEN_DELAY{2};

struct VirtualKeyRow {
  std::uint32_t vk;
  PttInput input;
};
// The virtual-key numbers the settings store, and what they are here.
constexpr VirtualKeyRow VIRTUAL_KEYS[] = {
    {163, {PttInput::Kind::key, XK_Control_R}}, {165, {PttInput::Kind::key, XK_Alt_R}},
    {162, {PttInput::Kind::key, XK_Control_L}}, {119, {PttInput::Kind::key, XK_F8}},
    {120, {PttInput::Kind::key, XK_F9}},        {5, {PttInput::Kind::mouse_button, 8}},  // the first extra mouse button
    {6, {PttInput::Kind::mouse_button, 9}},                                              // the second
};

class X11PttReader {
 public:
  bool down(std::uint32_t vk) {
    const std::optional<PttInput> input = ptt_input_for_virtual_key(vk);
    if (!input) return false;
    std::lock_guard held(lock_);
    if (!open()) return false;
    if (input->kind == PttInput::Kind::key) return key_down(static_cast<KeySym>(input->code));
    return button_down(static_cast<int>(input->code));
  }

 private:
  bool open() {
    if (connection_) return true;
    const auto now = Clock::now();
    if (tried_ && now - last_try_ < REOPEN_DELAY) return false;
    tried_ = true;
    last_try_ = now;
    auto opened = std::make_unique<XConnection>();
    Display* display = opened->display();
    if (!display) return false;
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    has_xi2_ = XQueryExtension(display, "XInputExtension", &opcode, &event, &error) &&
               XIQueryVersion(display, &major, &minor) == Success;
    connection_ = std::move(opened);
    return true;
  }

  bool key_down(KeySym symbol) {
    Display* display = connection_->display();
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return (keys[code / 8] >> (code % 8)) & 1;
  }

  bool button_down(int button) {
    if (!has_xi2_) return false;
    Display* display = connection_->display();
    int pointer = 0;
    if (!XIGetClientPointer(display, None, &pointer)) return false;
    Window root = 0, child = 0;
    double root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    XIButtonState buttons{};
    XIModifierState mods{};
    XIGroupState group{};
    const bool ok = XIQueryPointer(display, pointer, DefaultRootWindow(display), &root, &child, &root_x, &root_y,
                                   &win_x, &win_y, &buttons, &mods, &group);
    bool pressed = false;
    if (ok && buttons.mask && button / 8 < buttons.mask_len) pressed = XIMaskIsSet(buttons.mask, button);
    if (buttons.mask) XFree(buttons.mask);
    return pressed;
  }

  std::mutex lock_;
  std::unique_ptr<XConnection> connection_;
  bool has_xi2_ = false;
  bool tried_ = false;
  Clock::time_point last_try_;
};
}  // namespace

std::optional<PttInput> ptt_input_for_virtual_key(std::uint32_t vk) {
  for (const VirtualKeyRow& row : VIRTUAL_KEYS)
    if (row.vk == vk) return row.input;
  return std::nullopt;
}

std::function<bool(std::uint32_t vk)> make_ptt_key_reader() {
  auto reader = std::make_shared<X11PttReader>();
  return [reader](std::uint32_t vk) { return reader->down(vk); };
}
