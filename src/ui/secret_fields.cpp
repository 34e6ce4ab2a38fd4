#include "ui/secret_fields.h"

#include <cstring>

#include "imgui.h"
#include "imgui_internal.h"

namespace {
template <typename T>
void zero_vector(ImVector<T>& items) {
  if (items.Data) {
    volatile unsigned char* bytes = reinterpret_cast<unsigned char*>(items.Data);
    const std::size_t size = static_cast<std::size_t>(items.Capacity) * sizeof(T);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
  }
}
}  // namespace

void wipe_text_field_copies() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context) return;
  ImGuiContext& g = *context;
  // Deactivating first makes the toolkit take its last copy now, not later.
  if (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId) ImGui::ClearActiveID();
  ImGuiInputTextState& state = g.InputTextState;
  zero_vector(state.TextW);
  zero_vector(state.TextA);
  zero_vector(state.InitialTextA);
  state.CurLenA = state.CurLenW = 0;
  state.TextAIsValid = false;
  volatile unsigned char* undo = reinterpret_cast<unsigned char*>(&state.Stb.undostate);
  for (std::size_t i = 0; i < sizeof(state.Stb.undostate); ++i) undo[i] = 0;
  state.ID = 0;
  zero_vector(g.InputTextDeactivatedState.TextA);
  g.InputTextDeactivatedState.ID = 0;
}
