// Monitor names from EDID blocks, the same on every system.
#include "platform/screen_capture.h"

std::string edid_monitor_name(const std::uint8_t* edid, std::size_t length) {
  constexpr std::size_t FIRST_DESCRIPTOR = 54, DESCRIPTOR_BYTES = 18, DESCRIPTORS = 4;
  for (std::size_t i = 0; i < DESCRIPTORS; ++i) {
    const std::size_t at = FIRST_DESCRIPTOR + i * DESCRIPTOR_BYTES;
    if (at + DESCRIPTOR_BYTES > length) break;
    const std::uint8_t* d = edid + at;
    if (d[0] != 0 || d[1] != 0 || d[3] != 0xFC) continue;
    std::string name;
    for (std::size_t k = 5; k < DESCRIPTOR_BYTES && d[k] != '\n'; ++k)
      if (d[k] >= 0x20 && d[k] < 0x7F) name.push_back(char(d[k]));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }
  return {};
}
