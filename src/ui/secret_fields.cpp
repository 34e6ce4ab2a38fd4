#include "ui/secret_fields.h"

#include "imgui.h"
#include "imgui_internal.h"

#include "base/secret_wipe.h"

namespace {
template <typename T>
void zero_vector(ImVector<T>& items) {
  if (items.Data) wipe_bytes(items.Data, static_cast<std::size_t>(items.Capacity) * sizeof(T));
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
  wipe_bytes(&state.Stb.undostate, sizeof(state.Stb.undostate));
  state.ID = 0;
  zero_vector(g.InputTextDeactivatedState.TextA);
  g.InputTextDeactivatedState.ID = 0;
}
