#include "app/update.h"

#include "app/handoff.h"
#include <algorithm>

#include "imgui.h"

void update_app(AppState& app) {
  while (auto event = app.event_rx.try_recv()) {
  }
  poll_invitation(app);
  if (app.gui.request_repaint_after) {
    double until_handoff = std::chrono::duration<double>(app.handoff_due - app.now()).count();
    app.gui.request_repaint_after(std::min(1.0, until_handoff));
  }

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::Begin("main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::TextUnformatted("Kestrune");
  ImGui::End();
}
