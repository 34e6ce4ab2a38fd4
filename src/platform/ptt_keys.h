// The push-to-talk key's state, asked by the encoder thread once per voice
// frame. The settings store the key as a virtual-key number; one table says
// which key or mouse button of this desktop each number stands for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

struct PttInput {
  enum class Kind { key, mouse_button };
  Kind kind = Kind::key;
  unsigned long code = 0;  // an X key symbol or X pointer button number; on Windows the virtual key
};

// What a stored virtual-key number stands for; none for a number the
// push-to-talk list does not offer.
std::optional<PttInput> ptt_input_for_virtual_key(std::uint32_t vk);

// A reader with a display connection of its own, opened at the first
// question (and again later when it could not open). Safe to call from any
// thread; without a display every key reads as released.
std::function<bool(std::uint32_t vk)> make_ptt_key_reader();
