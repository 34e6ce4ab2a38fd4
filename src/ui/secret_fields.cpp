#include "ui/secret_fields.h"

#include "imgui.h"
#include "imgui_internal.h"

#include <algorithm>

#include "base/secret_wipe.h"

namespace {
template <typename T>
void zero_vector(ImVector<T>& items) {
  if (items.Data) wipe_bytes(items.Data, static_cast<std::size_t>(items.Capacity) * sizeof(T));
}
// Zeroes the spare capacity of a buffer from element `from` on.
template <typename T>
void zero_tail(ImVector<T>& items, int from) {
  from = std::max(from, 0);
  if (items.Data && from < items.Capacity)
    wipe_bytes(items.Data + from, static_cast<std::size_t>(items.Capacity - from) * sizeof(T));
}

void wipe_edit_state(ImGuiInputTextState& state) {
  zero_vector(state.TextW);
  zero_vector(state.TextA);
  zero_vector(state.InitialTextA);
  state.CurLenA = state.CurLenW = 0;
  state.TextAIsValid = false;
  wipe_bytes(&state.Stb.undostate, sizeof(state.Stb.undostate));
  state.ID = 0;
}
}  // namespace

void wipe_text_field_copies() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context) return;
  ImGuiContext& g = *context;
  // Deactivating first makes the toolkit take its last copy now, not later.
  if (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId) ImGui::ClearActiveID();
  wipe_edit_state(g.InputTextState);
  zero_vector(g.InputTextDeactivatedState.TextA);
  g.InputTextDeactivatedState.ID = 0;
}

void wipe_left_field_copies(unsigned int left) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context || left == 0) return;
  ImGuiContext& g = *context;
  ImGuiInputTextState& state = g.InputTextState;
  if (state.ID == left && g.ActiveId != left) {
    wipe_edit_state(state);
  } else if (state.ID != left) {
    // Another field edits now in the same buffers: its text and undo history
    // stay, whatever the left field left behind them goes.
    zero_tail(state.TextW, state.CurLenW + 1);
    zero_tail(state.TextA, state.CurLenA + 1);
    zero_tail(state.InitialTextA, state.InitialTextA.Size);
    auto& undo = state.Stb.undostate;
    const int used = std::clamp(undo.undo_char_point, 0, IMSTB_TEXTEDIT_UNDOCHARCOUNT);
    const int redo = std::clamp(undo.redo_char_point, used, IMSTB_TEXTEDIT_UNDOCHARCOUNT);
    wipe_bytes(undo.undo_char + used, static_cast<std::size_t>(redo - used) * sizeof(undo.undo_char[0]));
  }
  if (g.InputTextDeactivatedState.ID == left) {
    zero_vector(g.InputTextDeactivatedState.TextA);
    g.InputTextDeactivatedState.ID = 0;
  }
}
