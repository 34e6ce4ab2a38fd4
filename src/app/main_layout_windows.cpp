// The three small windows over the main window: the notice, the reconnecting
// banner and the transfers panel. The per-frame update decides when each one
// shows; these only place and draw them.
#include <cmath>
#include <cstdio>
#include <string>

#include "app/main_layout.h"
#include "app/main_layout_metrics.h"
#include "base/byte_size_text.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "net/transfer.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float NOTICE_WIDTH = 420;
constexpr float NOTICE_TOP = 16;
constexpr float BANNER_TOP = 12;
constexpr float TRANSFERS_RIGHT = 14;
constexpr float TRANSFERS_BOTTOM = 88;
constexpr float TRANSFERS_CONTENT_WIDTH = 286;
constexpr float TRANSFER_BAR_WIDTH = 280;
constexpr ImGuiWindowFlags OVERLAY_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                           ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize;

// Frame style of one overlay window; popped by the caller after Begin.
void push_frame(ImU32 fill, ImU32 stroke, float rounding, float margin) {
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
  ImGui::PushStyleColor(ImGuiCol_Border, stroke);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, stroke == 0 ? 0.0f : 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
}
void pop_frame() {
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

void draw_transfer_row(AppState& app, TransferJob& job, float progress) {
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  label(bold_text(ellipsize(job.name, 20), 13, TEXT_BRIGHT));
  const ImRect cancel(ImVec2(row.x + width - 29, row.y), ImVec2(row.x + width, row.y + 29));
  if (icon_button(cancel, "x", "Отменить передачу", COLOR_RED)) job.cancel();
  char percent[16];
  std::snprintf(percent, sizeof percent, "%.0f %%", std::round(progress * 100));
  const ImVec2 percent_size = measure_text(FontFamily::regular, 12, percent);
  draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, 12,
            ImVec2(cancel.Min.x - 6 - percent_size.x, row.y + (29 - percent_size.y) / 2), TEXT_MUTED, percent);
  ImGui::SetCursorScreenPos(ImVec2(row.x, std::max(ImGui::GetCursorScreenPos().y, row.y + 29)));

  const ImVec2 bar = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(bar, bar + ImVec2(TRANSFER_BAR_WIDTH, 5), theme_color(ThemeRole::surface), 2.5f);
  draw->AddRectFilled(bar, bar + ImVec2(TRANSFER_BAR_WIDTH * progress, 5), theme_accent_color(), 2.5f);
  ImGui::Dummy(ImVec2(TRANSFER_BAR_WIDTH, 5));

  const ModelRoom* record = app.model.room(job.room);
  const std::string room = record ? record->name : std::string();
  label(sized_text(std::string(job.is_download ? "Сохранение" : "Отправка") + " · " + byte_size_text(job.size) + " · # " +
                       ellipsize(room, 15),
                   12, TEXT_MUTED));
}
}  // namespace

void show_notice_window(AppState& app) {
  if (!app.notice) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + NOTICE_TOP),
                          ImGuiCond_Always, ImVec2(0.5f, 0));
  ImGui::SetNextWindowSize(ImVec2(NOTICE_WIDTH, 0));
  push_frame(theme_color(ThemeRole::surface), theme_accent_strong_color(), 12, 14);
  const bool open = ImGui::Begin("##notice", nullptr,
                                 (OVERLAY_FLAGS & ~ImGuiWindowFlags_AlwaysAutoResize) | ImGuiWindowFlags_NoInputs);
  pop_frame();
  if (open) {
    // Above everything, dialogs included.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    label(sized_text(app.notice->text, 14, TEXT_BRIGHT));
  }
  ImGui::End();
}

void show_reconnecting_banner() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + BANNER_TOP),
                          ImGuiCond_Always, ImVec2(0.5f, 0));
  push_frame(OFFLINE_BANNER_FILL, 0, 10, 12);
  const bool open = ImGui::Begin("##reconnecting", nullptr, OVERLAY_FLAGS | ImGuiWindowFlags_NoInputs);
  pop_frame();
  if (open) ImGui::TextUnformatted("Нет связи. Переподключение…");
  ImGui::End();
}

void show_transfers_window(AppState& app) {
  if (app.transfers.empty()) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x - TRANSFERS_RIGHT,
                                 viewport->Pos.y + viewport->Size.y - TRANSFERS_BOTTOM),
                          ImGuiCond_Always, ImVec2(1, 1));
  push_frame(theme_color(ThemeRole::panel), theme_color(ThemeRole::separator), 12, 12);
  const bool open = ImGui::Begin("##transfers", nullptr, OVERLAY_FLAGS);
  pop_frame();
  if (open) {
    ImGui::PushItemWidth(TRANSFERS_CONTENT_WIDTH);
    ImGui::Dummy(ImVec2(TRANSFERS_CONTENT_WIDTH, 0));
    for (std::size_t i = 0; i < app.transfers.size(); ++i) {
      TransferJob* job = app.transfers[i].get();
      if (job == nullptr) continue;
      ImGui::PushID(static_cast<int>(i));
      draw_transfer_row(app, *job, transfer_progress(job->done.load(), job->size));
      ImGui::PopID();
    }
    ImGui::PopItemWidth();
  }
  ImGui::End();
}
