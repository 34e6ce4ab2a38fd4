#include "ui/frame_fingerprint.h"

#include <cstddef>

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
    const int hidden[] = {w->HiddenFramesCanSkipItems, w->HiddenFramesCannotSkipItems};
    h.mix(hidden, sizeof(hidden));
  }
  return h.value();
}
