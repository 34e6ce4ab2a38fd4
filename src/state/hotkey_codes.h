// The codes of the call's global hot keys as handle_hotkey takes them: the
// upper-case letter of each key pressed with Ctrl+Shift.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t HOTKEY_MUTE = 'M';
inline constexpr std::uint8_t HOTKEY_DEAFEN = 'D';
inline constexpr std::uint8_t HOTKEY_HUD = 'O';
inline constexpr std::uint8_t HOTKEY_STOP_SHARE = 'S';
inline constexpr std::uint8_t HOTKEY_PAUSE_SHARE = 'P';
inline constexpr std::uint8_t HOTKEY_QUICK_PANEL = 'Y';
