/*
 * Draws the panel of a running screen share and applies its buttons at once, in the frame of the
 * click. State is read from the session afresh in each frame, so the panel keeps no copy of its
 * own between frames. Pause and mute act through atomic flags shared with the capture side, and a
 * call in progress is told of each change.
 */
#include "video/broadcast_panel.h"

#include <string>
#include <vector>

#include "base/json_access.h"
#include "imgui.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/dialog_state.h"
#include "state/space_labels.h"
#include "state/texture_rules.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "video/camera_inset_controls.h"
#include "video/screen_session.h"
#include "video/share_dialog.h"
#include "video/share_dialog_logic.h"
#include "video/share_quality_panel.h"

namespace {
constexpr float PANEL_PREVIEW_HEIGHT = 200;
constexpr ImU32 END_BUTTON = DANGER_BUTTON_FILL;
}  // namespace

// `session.state` must not be null; the panel checks it before calling. Each button takes 49% of
// the width, so at 400 both are 196 wide and 8 remain for the gap.
void draw_share_pause_buttons(AppState& app, CaptureSession& session, float width) {
  ScreenSessionState& state = *session.state;
  const bool paused = state.paused.load();
  const ImU32 fill = theme_color(ThemeRole::selected);
  if (themed_button(paused ? "Продолжить" : "Пауза", fill, width * 0.49f)) {
    set_share_paused(session, !paused);
    if (app.call_room != 0) send_voice_state(app, app.call_room);
  }
  // A share without sound gets no mute button.
  if (!share_quality(session).sound) return;
  ImGui::SameLine();
  const bool quiet = state.app_audio_muted.load();
  if (themed_button(quiet ? "Включить звук" : "Убрать звук", fill, width * 0.49f)) {
    // The audio thread sees this flag on its next pass and discards what it reads.
    state.app_audio_muted.store(!quiet);
    if (app.call_room != 0) send_voice_state(app, app.call_room);
  }
}

void draw_running_share_panel(AppState& app, float width) {
  // Held for the frame: a button below may end the share.
  const std::shared_ptr<CaptureSession> session = app.screen_capture;
  if (!session || !session->state) return;
  label(bold_text_owned(broadcast_heading(session->state->paused.load(), session->source_name), 15, COLOR_GREEN));
  draw_share_preview(app, session.get(), PANEL_PREVIEW_HEIGHT);
  label(sized_text(share_status_text(*session), 13, TEXT_MUTED));
  draw_share_pause_buttons(app, *session, width);

  label(sized_text(share_viewers_line(names_of_ids(app, app.share_viewers)), 14, TEXT_NORMAL));

  ShareQuality quality = share_quality(*session);
  // Skipped when the share's source is a camera or a camera capture already exists.
  if (!session->state->camera_source.load() && !app.camera_capture)
    draw_camera_inset_controls(app, InsetControlsPlace::running_share);
  if (ImGui::CollapsingHeader("Изменить качество без остановки")) draw_live_quality_dialog(app, quality, *session);

  if (themed_button("Сменить источник", theme_surface_color(), width)) {
    app.dialog_data = Json{{"switch", true}};
    app.textures.remove("preview-frame");
    // Leaves before the end button, so one frame cannot both switch the source and stop the share.
    return;
  }
  if (themed_button("Завершить трансляцию", END_BUTTON, width)) {
    app.controls.call->stop_screen_share(app);
    close_dialog(app);
  }
}
