#include "ui/test_events.h"

#include <string>

#include "imgui.h"
#include "imgui_internal.h"
#include "platform/test_hooks.h"

namespace {
std::string event_line(std::string_view kind, std::string_view value) {
  std::string line(kind);
  line += ' ';
  line.append(value);
  return line;
}
}  // namespace

void note_test_state(std::string_view kind, std::string_view value) {
  if (!test_hooks_enabled() || ImGui::GetCurrentContext() == nullptr || ImGui::GetCurrentWindowRead() == nullptr)
    return;
  // The last value lives in the window's storage, so each window and context keeps its own.
  const ImGuiID key = ImHashStr("##test-state", 0, ImHashStr(kind.data(), kind.size()));
  // Zero marks "nothing noted yet"; a value hashing to zero counts as one.
  ImGuiID hash = ImHashStr(value.data(), value.size());
  if (hash == 0) hash = 1;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  if (storage->GetInt(key, 0) == static_cast<int>(hash)) return;
  storage->SetInt(key, static_cast<int>(hash));
  append_test_event(event_line(kind, value));
}

void note_test_event(std::string_view kind, std::string_view value) {
  if (!test_hooks_enabled()) return;
  append_test_event(event_line(kind, value));
}
