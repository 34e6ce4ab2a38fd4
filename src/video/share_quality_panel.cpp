/*
 * Draws the quality column and the summary of the source picker, starts a share from them, and
 * edits the quality of a running one. Controls write into app.settings or app.dialog_data as they
 * are drawn, and start_share_from_dialog reads both again, so the drawing code passes it nothing
 * but the record. The summary's button leads to that function, which stores the new session in the
 * record and closes the dialog. The live dialog instead compares an edited ShareQuality with the
 * session's and acts only on a difference.
 */
#include "video/share_quality_panel.h"

#include <array>
#include <string>

#include "admin/permissions.h"
#include "base/json_access.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "state/settings.h"
#include "state/texture_rules.h"
#include "ui/fonts.h"
#include "ui/segmented_choice.h"
#include "ui/setting_rows.h"
#include "ui/test_events.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "video/screen_session.h"
#include "video/share_composition.h"
#include "video/share_dialog_logic.h"

namespace {
constexpr ImU32 WARNING_TEXT = TEXT_WARNING;
constexpr ImU32 CODEC_TEXT = COLOR_INACTIVE;
constexpr float HEADER_ROW = 26;
// The name starts 26 to the right of the row's edge, so a loss of 34 leaves a margin of 8 at its
// end.
constexpr float SOURCE_ROW = 23, SOURCE_NAME_LOSS = 34;

// `count` is not checked against the table, so it must not exceed its five entries; rate_labels
// has the same rule with three.
std::vector<std::string> preset_labels(std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) out.emplace_back(RESOLUTION_PRESETS[i].label);
  return out;
}

std::vector<std::string> rate_labels(std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(std::to_string(FRAME_RATES[i]));
  return out;
}

const char* kind_icon(int kind) { return kind == 0 ? "monitor" : kind == 1 ? "app-window" : "camera"; }

// A camera has no sound, even if the data still holds "sound" as true.
bool sound_on(const Json& data, int kind) { return kind != 2 && json_bool_or(data, "sound", false); }
}  // namespace

void draw_share_quality_settings(AppState& app) {
  Json& data = app.dialog_data;
  const bool camera_form = json_bool_or(data, "camera_only", false);
  // The keys are a working copy: the controls below edit it and write_quality_keys stores it on
  // each draw, clicked or not. Defaults and clamped camera values therefore reach the settings as
  // soon as the column is shown.
  QualityKeys keys = read_quality_keys(app.settings, camera_form);

  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(w, HEADER_ROW));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  draw_text(dl, FontFamily::bold, 15, ImVec2(at.x, at.y + (HEADER_ROW - 15) * 0.5f - 2), TEXT_BRIGHT, "Разрешение");
  const ImVec2 codec = measure_text(FontFamily::bold, 12, "H.264");
  draw_text(dl, FontFamily::bold, 12, ImVec2(at.x + w - codec.x, at.y + (HEADER_ROW - codec.y) * 0.5f), CODEC_TEXT,
            "H.264");

  // The camera form offers presets up to 1080p and rates up to 30, the same limits
  // read_quality_keys clamps its values to.
  const auto presets = preset_labels(camera_form ? 3 : 5);
  ImGui::PushID("resolution");
  const SegmentedClick preset = segmented_choice(presets, resolution_preset_index(keys.height));
  ImGui::PopID();
  if (preset.clicked && preset.index < presets.size()) {
    keys.height = RESOLUTION_PRESETS[preset.index].height;
    // A preset brings its own bitrate and replaces what the slider held: 720p sets 4. The slider
    // comes later, so it can still be moved away from that.
    keys.bitrate = RESOLUTION_PRESETS[preset.index].bitrate;
  }
  label(bold_text("Кадров в секунду", 14, TEXT_NORMAL));
  const auto rates = rate_labels(camera_form ? 2 : 3);
  ImGui::PushID("fps");
  const SegmentedClick rate = segmented_choice(rates, frame_rate_index(keys.fps));
  ImGui::PopID();
  if (rate.clicked && rate.index < rates.size()) keys.fps = FRAME_RATES[rate.index];
  labelled_slider_row("Битрейт видео", keys.bitrate, 1, 24, 1, " Мбит/с");
  write_quality_keys(app.settings, camera_form, keys);
  // The camera form ends here. Of the switches below, "sound" lives in the dialog's data, while
  // "cursor" and "slides" are settings.
  if (camera_form) return;
  ImGui::Separator();
  setting_switch_row(data, "sound",
                     share_tab_kind(data) == 1 ? "Звук приложения · стерео" : "Звук компьютера без Kestrune", false);
  setting_switch_row(app.settings, "cursor", "Показывать указатель мыши", true);
  setting_switch_row(app.settings, "slides", "Приоритет текста и слайдов", false);
}

void draw_share_summary(AppState& app, float width) {
  const Json& data = app.dialog_data;
  // While a crop is being drawn the summary is hidden, and the start button with it, so this
  // button cannot start a share in the middle of a drag.
  if (json_bool_or(data, "drawing", false)) return;
  ImGui::Separator();
  const int kind = share_tab_kind(data);
  const ShareSource* source = selected_share_source(app.share_sources, share_selected_index(data), kind);
  if (source) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, SOURCE_ROW));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cy = at.y + SOURCE_ROW * 0.5f;
    paint_icon(dl, at.x + 9, cy, kind_icon(kind), 18, COLOR_GREEN);
    paint_elided_text(dl, at.x + 26, cy, source->name, width - SOURCE_NAME_LOSS, 14, TEXT_BRIGHT, false);
  }
  const ShareComposition composition = read_share_composition(app);
  const SummaryNote note = share_summary_note(source != nullptr, kind, !composition.crop.whole(), sound_on(data, kind));
  label(sized_text(note.text, 13, note.warning ? WARNING_TEXT : TEXT_MUTED));
  if (share_limit_hint_shown(app.settings, kind))
    label(sized_text("Частота и чёткость ограничены источником, скоростью процессора и сети.", 12, TEXT_MUTED));
  add_space(6);
  // A share needs a source of the current tab, a call room and the video permission in that room;
  // otherwise the button is drawn disabled.
  const bool enabled = source && app.call_room != 0 && has_room_permission(app, app.call_room, PERM_VIDEO);
  const bool switching = app.screen_capture != nullptr && !json_bool_or(data, "camera_only", false);
  ImGui::BeginDisabled(!enabled);
  const bool pressed = themed_button(share_start_label(kind, switching, composition.camera.has_value()),
                                     theme_accent_strong_color(), width);
  ImGui::EndDisabled();
  // Starting comes last because it closes the dialog, and `data` and `source` above still refer to
  // the dialog's data and the source list.
  if (pressed && enabled) start_share_from_dialog(app);
}

// The selection is looked up again and not taken from the summary, so the function returns without
// effect when no source is chosen or there is no call room.
void start_share_from_dialog(AppState& app) {
  const Json& data = app.dialog_data;
  const int kind = share_tab_kind(data);
  const ShareSource* selected = selected_share_source(app.share_sources, share_selected_index(data), kind);
  if (!selected || app.call_room == 0) return;
  // Copied because `selected` points into app.share_sources; the steps below then do not depend on
  // that list staying as it is.
  const ShareSource source = *selected;
  const bool camera = kind == 2;
  const ShareQuality quality = start_share_quality(app.settings, camera, sound_on(data, kind));
  const ShareComposition composition = read_share_composition(app);
  drop_preview_texture(app);
  auto session = start_screen_share(source, quality, app.requests, app.events, false, composition);
  // The fields are kind, the left, top, right and bottom crop edges, and the height: an uncropped
  // monitor at 1080 lines gives "0 0 0 1000 1000 1080".
  note_test_event("share-start", std::to_string(kind) + " " + std::to_string(composition.crop.l) + " " +
                                     std::to_string(composition.crop.t) + " " + std::to_string(composition.crop.r) +
                                     " " + std::to_string(composition.crop.b) + " " + std::to_string(quality.height));
  // Camera and screen sessions have separate slots, so starting one does not replace the other.
  // Removing the old texture keeps the former session's last picture from standing in for the new
  // one.
  if (camera) {
    app.camera_capture = std::move(session);
    app.textures.remove("self-camera");
  } else {
    // The viewer list belonged to the previous share and must not be shown for this one.
    app.share_viewers.clear();
    app.screen_capture = std::move(session);
    app.textures.remove("self-screen");
    app.call_focus = CallFocus{CALL_TILE_SCREEN, app.own_uid};
  }
  app.controls.call->open_call_view(app);
  // Sent after the session is stored in `app`, since the record and the room are all this call is
  // given.
  send_voice_state(app, app.call_room);
  save_settings(app);
  close_dialog(app);
}

void draw_live_quality_dialog(AppState& app, ShareQuality& quality, CaptureSession& session) {
  Json& data = app.dialog_data;
  const auto presets = preset_labels(5);
  ImGui::PushID("live-resolution");
  const SegmentedClick preset = segmented_choice(presets, resolution_preset_index(quality.height));
  ImGui::PopID();
  if (preset.clicked && preset.index < presets.size()) {
    quality.height = RESOLUTION_PRESETS[preset.index].height;
    quality.mbps = RESOLUTION_PRESETS[preset.index].bitrate;
    // Drops a slider value still pending, which would otherwise overwrite the preset's bitrate
    // further down.
    data["br"] = nullptr;
  }
  label(sized_text("Кадров в секунду", 13, TEXT_MUTED));
  const auto rates = rate_labels(3);
  ImGui::PushID("live-fps");
  const SegmentedClick rate = segmented_choice(rates, frame_rate_index(quality.fps));
  ImGui::PopID();
  if (rate.clicked && rate.index < rates.size()) quality.fps = FRAME_RATES[rate.index];
  // The bitrate reaches the engine once per drag, when the slider is let go.
  const auto dragged = json_as_i64(json_at(data, "br"));
  // During a drag the slider shows the pending "br" value while quality.mbps keeps the old one.
  // Dragging from 6 to 9 holds 9 in "br"; on release it moves to quality.mbps and "br" becomes
  // null.
  std::int64_t bitrate = dragged.value_or(quality.mbps);
  if (labelled_slider_row("Битрейт", bitrate, 1, 24, 1, " Мбит/с")) data["br"] = bitrate;
  // IsItemActive asks about the last item drawn, so no other widget may come between the slider
  // row and this test.
  if (json_as_i64(json_at(data, "br")) && !ImGui::IsItemActive()) {
    quality.mbps = static_cast<std::uint32_t>(std::clamp<std::int64_t>(bitrate, 1, 24));
    data["br"] = nullptr;
  }
  ImGui::Checkbox("Приоритет текста и слайдов", &quality.slides);
  // This runs on each draw, so the comparison keeps the engine and the settings untouched until a
  // value really differs from the session's.
  if (quality == share_quality(session)) return;
  set_share_quality(session, quality);
  if (app.settings.is_object()) {
    // Stored under the "video_" keys, so the next screen share starts from the quality chosen
    // here.
    app.settings["video_height"] = quality.height;
    app.settings["video_fps"] = quality.fps;
    app.settings["video_bitrate"] = quality.mbps;
    app.settings["slides"] = quality.slides;
  }
}
