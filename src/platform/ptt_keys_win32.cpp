// Push-to-talk on Windows: the stored number is the virtual key itself, and
// GetAsyncKeyState tells whether it is down, on any thread.
#include "platform/ptt_keys.h"

#include <windows.h>

namespace {
// The virtual keys the push-to-talk list offers: right Ctrl, right Alt, left
// Ctrl, F8, F9 and the two extra mouse buttons.
constexpr std::uint32_t OFFERED_KEYS[] = {VK_RCONTROL, VK_RMENU, VK_LCONTROL, VK_F8, VK_F9, VK_XBUTTON1, VK_XBUTTON2};
}  // namespace

std::optional<PttInput> ptt_input_for_virtual_key(std::uint32_t vk) {
  for (std::uint32_t offered : OFFERED_KEYS)
    if (offered == vk) {
      const bool mouse = vk == VK_XBUTTON1 || vk == VK_XBUTTON2;
      return PttInput{mouse ? PttInput::Kind::mouse_button : PttInput::Kind::key, vk};
    }
  return std::nullopt;
}

std::function<bool(std::uint32_t vk)> make_ptt_key_reader() {
  return [](std::uint32_t vk) {
    if (!ptt_input_for_virtual_key(vk)) return false;
    return (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0;
  };
}
