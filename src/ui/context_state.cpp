/*
 * Attaches a ContextObjects store to a toolkit context through a shutdown hook, whose UserData
 * owns it. find_or_make looks for that hook, adds it on first use, then returns the object under
 * the key or makes one. When the context shuts down, the hook deletes the store and with it the
 * objects.
 */
#include "ui/context_state.h"

#include <vector>

#include "imgui_internal.h"

namespace {
// Marks the shutdown hook that owns a context's objects among its hooks.
constexpr ImGuiID OBJECTS_HOOK_OWNER = 0x4B535354;

// `by_key` holds bare pointers for lookup; `owned` pairs each object with its type's deleter.
// Destruction runs in reverse order of creation, so an object goes before those made earlier.
struct ContextObjects {
  ImGuiStorage by_key;  // key -> object
  std::vector<std::pair<void*, void (*)(void*)>> owned;
  ~ContextObjects() {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) it->second(it->first);
  }
};

void free_objects(ImGuiContext*, ImGuiContextHook* hook) {
  delete static_cast<ContextObjects*>(hook->UserData);
  hook->UserData = nullptr;
}

ContextObjects& objects_of(ImGuiContext* context) {
  for (ImGuiContextHook& hook : context->Hooks)
    if (hook.Owner == OBJECTS_HOOK_OWNER && hook.Type == ImGuiContextHookType_Shutdown && hook.UserData)
      return *static_cast<ContextObjects*>(hook.UserData);
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Owner = OBJECTS_HOOK_OWNER;
  hook.Callback = free_objects;
  auto* objects = new ContextObjects();
  hook.UserData = objects;
  // The toolkit stores a copy of the hook, so a local variable is enough here.
  ImGui::AddContextHook(context, &hook);
  return *objects;
}
}  // namespace

namespace context_state_detail {
ImGuiID key_of(const char* name) { return ImHashStr(name); }

void* find_or_make(ImGuiContext* context, ImGuiID key, void* (*make)(), void (*destroy)(void*)) {
  ContextObjects& objects = objects_of(context);
  // A missing key reads as null. The key is a hash of the name alone, so the type plays no part in
  // the match.
  if (void* found = objects.by_key.GetVoidPtr(key)) return found;
  void* made = make();
  objects.owned.emplace_back(made, destroy);
  objects.by_key.SetVoidPtr(key, made);
  return made;
}
}  // namespace context_state_detail
