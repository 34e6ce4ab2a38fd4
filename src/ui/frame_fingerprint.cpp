/*
 * Reduces a frame's draw data, the window layout or a block of pixels to one 64-bit number, so
 * that two states can be compared without keeping either. The three functions share no state: each
 * feeds a local hasher and returns its value. Mixing depends on order, so the same parts in
 * another order generally give another number.
 */
#include "ui/frame_fingerprint.h"

#include <cstddef>
#include <cstring>

#include "imgui.h"
#include "imgui_internal.h"

namespace {
// FNV-1a over raw bytes.
class Fnv {
 public:
  void mix(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 1469598103934665603ull;
};
}  // namespace

std::uint64_t draw_data_fingerprint(const ImDrawData* data) {
  Fnv h;
  h.mix(&data->DisplaySize, sizeof(data->DisplaySize));
  for (const ImDrawList* list : data->CmdLists) {
    h.mix(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    h.mix(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // Fields go in one by one, so padding and the command's other members stay out. The texture
      // counts by its id alone: new pixels under the same id leave the result unchanged.
      h.mix(&cmd.ClipRect, sizeof(cmd.ClipRect));
      h.mix(&cmd.TextureId, sizeof(cmd.TextureId));
      h.mix(&cmd.ElemCount, sizeof(cmd.ElemCount));
    }
  }
  return h.value();
}

std::uint64_t layout_fingerprint(const ImGuiContext& context) {
  Fnv h;
  for (const ImGuiWindow* w : context.Windows) {
    if (!w->Active) continue;
    const float measures[] = {w->Pos.x,
                              w->Pos.y,
                              w->Size.x,
                              w->Size.y,
                              w->DC.CursorMaxPos.x,
                              w->DC.CursorMaxPos.y,
                              w->DC.IdealMaxPos.x,
                              w->DC.IdealMaxPos.y};
    h.mix(measures, sizeof(measures));
    // These counters change as a hidden window nears being shown, so the value can differ between
    // frames even when positions and sizes hold still.
    const int hidden[] = {w->HiddenFramesCanSkipItems, w->HiddenFramesCannotSkipItems};
    h.mix(hidden, sizeof(hidden));
  }
  return h.value();
}

std::uint64_t pixels_fingerprint(const std::uint8_t* bytes, std::size_t size) {
  // Eight bytes a step in four independent lanes: a 960 × 540 picture takes a
  // fraction of a millisecond, where byte-wise hashing takes several.
  constexpr std::uint64_t PRIME = 0x9E3779B97F4A7C15ull;
  std::uint64_t lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                            0x082EFA98EC4E6C89ull};
  std::size_t i = 0;
  if (bytes != nullptr) {
    for (; i + 32 <= size; i += 32)
      for (int k = 0; k < 4; ++k) {
        std::uint64_t word;
        // Copying the word avoids an unaligned read, as `bytes` may start at any address.
        std::memcpy(&word, bytes + i + 8 * k, 8);
        lanes[k] = (lanes[k] ^ word) * PRIME;
        lanes[k] ^= lanes[k] >> 29;
      }
    // The tail goes into the first lane: of 70 bytes, 64 take two steps and the last 6 land here.
    for (; i < size; ++i) lanes[0] = (lanes[0] ^ bytes[i]) * PRIME;
  }
  Fnv h;
  h.mix(lanes, sizeof(lanes));
  h.mix(&size, sizeof(size));
  return h.value();
}
