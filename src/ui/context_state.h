// State a screen keeps across frames, held by the current toolkit context.
// Every OS window draws with a context of its own, so every window keeps its
// own copy, and the copy is freed when its context is destroyed. Objects are
// found by an id in the context's ImGuiStorage, like the toolkit's own
// per-widget state.
#pragma once

#include "imgui.h"

namespace context_state_detail {
// The object stored under `key` in `context`, made by `make` when absent.
void* find_or_make(ImGuiContext* context, ImGuiID key, void* (*make)(), void (*destroy)(void*));
ImGuiID key_of(const char* name);
}  // namespace context_state_detail

// The current context's object of type T under `name`, default-constructed on
// first use. One name holds one type.
template <typename T>
T& context_state(const char* name) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  IM_ASSERT(context != nullptr && "context_state needs a current toolkit context");
  void* object = context_state_detail::find_or_make(
      context, context_state_detail::key_of(name), [] { return static_cast<void*>(new T()); },
      [](void* p) { delete static_cast<T*>(p); });
  return *static_cast<T*>(object);
}
