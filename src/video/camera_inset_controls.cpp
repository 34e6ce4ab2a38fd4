// The camera inset's controls: which camera, its corner, its width and its
// mirroring. Before a share they only write the dialog data and the settings
// (and move the local preview's inset at once); on the air they start, move
// and stop the running share's inset.
#include "video/camera_inset_controls.h"

#include <optional>
#include <string>

#include "base/json_access.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "state/app_state.h"
#include "state/texture_rules.h"
#include "ui/setting_rows.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "video/camera_inset.h"
#include "video/screen_session.h"
#include "video/share_composition.h"

namespace {
constexpr float PICKER_WIDTH_LOSS = 10;  // the camera box is this much narrower than the column
constexpr float START_BUTTON_LOSS = 28;  // "Показать камеру всем зрителям" within its section
constexpr float STATUS_ROW_H = 23, STATUS_ICON = 16, STATUS_GAP = 6, OFF_BUTTON_W = 132;
constexpr float CORNER_ROW_H = 28, CORNER_ROUNDING = 6;
constexpr std::size_t CLOSED_NAME_CHARS = 39;  // the box's own text
constexpr std::size_t LISTED_NAME_CHARS = 38;  // an entry of its list
constexpr std::size_t STATUS_CHARS = 24;
constexpr ImU32 NOTE_TEXT = TEXT_WARNING;
constexpr const char* NO_CAMERA = "Без камеры";
constexpr const char* CORNER_LABELS[4] = {"↖ Слева", "↗ Справа", "↙ Слева", "↘ Справа"};

void small_label(std::string_view text, ImU32 color) { label(sized_text(std::string(text), 13, color)); }

// A camera inset's state as the dialog shows it: the text cut for a status
// row, green while the camera runs or is awaited, red once it failed.
std::string status_text(const CompositionCameraStatus& status) { return ellipsize(status.text, STATUS_CHARS); }
ImU32 status_color(const CompositionCameraStatus& status) { return status.failed ? COLOR_RED : COLOR_GREEN; }

bool same_layout(const PipLayout& a, const PipLayout& b) {
  return a.corner == b.corner && a.percent == b.percent && a.mirror == b.mirror;
}

// The four corners as one row of labels; the current one is filled.
std::uint8_t draw_corner_row(std::uint8_t corner) {
  const float width = ImGui::GetContentRegionAvail().x;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float cell = (width - 3 * gap) / 4;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int c = 0; c < 4; ++c) {
    if (c) ImGui::SameLine(0, gap);
    ImGui::PushID(c);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("corner", ImVec2(std::max(cell, 1.0f), CORNER_ROW_H));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    const ImRect rect(at, ImVec2(at.x + cell, at.y + CORNER_ROW_H));
    if (c == corner) dl->AddRectFilled(rect.Min, rect.Max, theme_accent_strong_color(), CORNER_ROUNDING);
    else if (hovered) dl->AddRectFilled(rect.Min, rect.Max, theme_surface_color(), CORNER_ROUNDING);
    paint_bold_text(dl, rect.GetCenter().x, rect.GetCenter().y, CORNER_LABELS[c], 13,
                    c == corner ? TEXT_BRIGHT : TEXT_NORMAL);
    if (clicked) corner = std::uint8_t(c);
  }
  return corner;
}

// Draws the layout's controls, writes the three settings keys and returns the layout shown.
PipLayout draw_pip_controls(nlohmann::json& settings, PipLayout layout) {
  ImGui::PushID("pip");
  layout.corner = draw_corner_row(std::min<std::uint8_t>(layout.corner, 3));
  std::int64_t percent = std::clamp<std::int64_t>(layout.percent, 12, 40);
  labelled_slider_row("Ширина камеры", percent, 12, 40, 1, " %");
  layout.percent = std::uint8_t(percent);
  bool mirror = layout.mirror != 0;
  ImGui::Checkbox("Отразить камеру для зрителей", &mirror);
  layout.mirror = mirror ? 1 : 0;
  ImGui::PopID();
  if (!settings.is_object()) settings = nlohmann::json::object();
  settings["pip_corner"] = layout.corner;
  settings["pip_percent"] = layout.percent;
  settings["pip_mirror"] = mirror;
  return layout;
}

// The camera of "inset" when it names a camera of the list.
std::optional<ShareSource> chosen_camera(const nlohmann::json& data, const AppState& app) {
  const std::int64_t inset = json_as_i64(json_at(data, "inset")).value_or(-1);
  if (inset < 0 || inset >= std::int64_t(app.share_sources.size())) return std::nullopt;
  const auto& source = app.share_sources[std::size_t(inset)];
  if (!source || source->kind != 2) return std::nullopt;
  return *source;
}

// The camera choice bound to "inset" (rewritten every frame); the chosen camera.
std::optional<ShareSource> draw_inset_camera_picker(AppState& app) {
  nlohmann::json& data = app.dialog_data;
  if (!data.is_object()) data = nlohmann::json::object();
  std::int64_t inset = json_as_i64(json_at(data, "inset")).value_or(-1);
  const auto chosen = chosen_camera(data, app);
  if (!chosen) inset = -1;
  const std::string closed = chosen ? ellipsize(chosen->name, CLOSED_NAME_CHARS) : NO_CAMERA;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - PICKER_WIDTH_LOSS, 1.0f));
  // Camera names come from the devices: drawn as text, never read as labels or formats.
  if (ImGui::BeginCombo("##inset-camera", closed.c_str())) {
    if (ImGui::Selectable(NO_CAMERA, inset < 0)) inset = -1;
    for (std::size_t i = 0; i < app.share_sources.size(); ++i) {
      const auto& source = app.share_sources[i];
      if (!source || source->kind != 2) continue;
      ImGui::PushID(int(i));
      const ImVec2 at = ImGui::GetCursorScreenPos();
      if (ImGui::Selectable("##camera", inset == std::int64_t(i))) inset = std::int64_t(i);
      const std::string name = ellipsize(source->name, LISTED_NAME_CHARS);
      ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), name.data(),
                                          name.data() + name.size());
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  data["inset"] = inset;
  return chosen_camera(data, app);
}

void draw_picker_section(AppState& app) {
  small_label("Камера поверх показа", TEXT_MUTED);
  const nlohmann::json before = json_at(app.dialog_data, "inset");
  const auto camera = draw_inset_camera_picker(app);
  // The next preview starts with the new camera.
  if (json_at(app.dialog_data, "inset") != before) drop_preview_texture(app);
  if (!camera) return;
  const PipLayout current = read_pip_layout(app.settings);
  const PipLayout next = draw_pip_controls(app.settings, current);
  if (!same_layout(current, next) && app.capture_preview) set_pip_layout(*app.capture_preview, next);
  small_label("Предпросмотр включит выбранную камеру локально. В эфире её увидят все зрители.", NOTE_TEXT);
}

void draw_running_section(AppState& app) {
  CaptureSession* session = app.screen_capture.get();
  if (!session || !session->state) return;
  if (!session->state->crop.whole()) small_label("Показывается выбранная область", COLOR_GREEN);
  const auto status = composition_camera_status(*session);
  if (!status) {
    bool camera_listed = false;
    for (const auto& s : app.share_sources) camera_listed |= s && s->kind == 2;
    if (!camera_listed || !ImGui::CollapsingHeader("Камера поверх показа")) return;
    const auto camera = draw_inset_camera_picker(app);
    if (!camera) return;
    const PipLayout layout = draw_pip_controls(app.settings, read_pip_layout(app.settings));
    if (themed_button("Показать камеру всем зрителям", theme_accent_strong_color(),
                      ImGui::GetContentRegionAvail().x - START_BUTTON_LOSS)) {
      if (session->state->running.load() && !session->state->camera_source.load())
        start_composition_camera(*session, *camera, layout);
      app.dialog_data["inset"] = nullptr;
    }
    return;
  }
  // The running inset: its state, and the button that removes it.
  const ImU32 color = status_color(*status);
  const ImU32 text_color = status->failed ? COLOR_RED : TEXT_NORMAL;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  paint_icon(dl, at.x + STATUS_ICON / 2, at.y + STATUS_ROW_H / 2, "camera", STATUS_ICON, color);
  ImGui::SetCursorScreenPos(ImVec2(at.x + STATUS_ICON + STATUS_GAP, at.y + (STATUS_ROW_H - 13) / 2 - 2));
  label(sized_text(status_text(*status), 13, text_color));
  const ImRect off(ImVec2(at.x + width - OFF_BUTTON_W, at.y), ImVec2(at.x + width, at.y + STATUS_ROW_H));
  ImGui::SetCursorScreenPos(off.Min);
  const bool stop = ImGui::InvisibleButton("inset-off", off.GetSize());
  dl->AddRectFilled(off.Min, off.Max, ImGui::IsItemHovered() ? theme_accent_color() : theme_surface_color(),
                    CORNER_ROUNDING);
  paint_bold_text(dl, off.GetCenter().x, off.GetCenter().y, "Отключить камеру", 13, TEXT_BRIGHT);
  if (stop) {
    stop_composition_camera(*session);
    app.dialog_data["inset"] = nullptr;
    return;
  }
  ImGui::SetCursorScreenPos(ImVec2(at.x, std::max(ImGui::GetCursorScreenPos().y, at.y + STATUS_ROW_H)));
  if (!ImGui::CollapsingHeader("Положение и размер камеры")) return;
  const PipLayout next = draw_pip_controls(app.settings, status->layout);
  if (!same_layout(next, status->layout)) set_pip_layout(*session, next);
}
}  // namespace

void draw_camera_inset_controls(AppState& app, InsetControlsPlace place) {
  ImGui::PushID("camera-inset");
  if (place == InsetControlsPlace::source_picker) draw_picker_section(app);
  else draw_running_section(app);
  ImGui::PopID();
}

void draw_preview_camera_status(const CaptureSession& preview) {
  if (!preview.state) return;
  const auto status = composition_camera_status(preview);
  if (status) small_label(status_text(*status), status_color(*status));
}
