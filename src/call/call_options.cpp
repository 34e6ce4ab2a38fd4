/*
 * Draws the call options anew each frame, straight from the app state, and writes each change back
 * at once, so there is nothing to apply or cancel. A section appears only while its subject
 * exists, such as a watched stream or a running camera. Buttons that close this dialog or open
 * another return at once, so the rest is not drawn for a dialog that has just been replaced.
 * Changes to which cameras are wanted end in update_camera_subscriptions.
 */
#include "call/call_options.h"

#include "admin/permissions.h"
#include "audio/voice_engine.h"
#include "base/json_access.h"
#include "call/call_actions.h"
#include "call/stream_views.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr std::size_t CAMERA_NAME_CHARS = 28;
constexpr std::size_t OWN_CAMERA_NAME_CHARS = 38;

// Someone without a presence entry counts as having no camera on.
bool has_camera_on(const AppState& app, std::int64_t user) {
  const ModelPresence* person = app.model.presence_of(user);
  return person && person->camera;
}
}  // namespace

std::string call_statistics_line(std::int64_t round_trip_ms, std::uint32_t buffered_ms, std::uint32_t pauses,
                                 std::uint32_t drops) {
  return "Связь " + std::to_string(round_trip_ms) + " мс   ·   буфер " + std::to_string(buffered_ms) +
         " мс   ·   паузы " + std::to_string(pauses) + "   ·   сбросы " + std::to_string(drops);
}

// The hidden set counts too: once the last camera is hidden nothing may be requested any more, and
// the checkbox that brings it back must still be reachable.
bool camera_choice_shown(const AppState& app) {
  return !app.camera_subscriptions.empty() || !app.hidden_cameras.empty();
}

void draw_call_options_dialog(AppState& app, const DialogFrame& frame) {
  // The call can end while the dialog is open.
  if (app.call_room == 0) {
    close_dialog(app);
    return;
  }
  const float width = frame.width;
  const ImU32 button_fill = theme_surface_color();
  if (app.watched_user > 0) {
    section_caption("ПРОСМОТР ЭФИРА");
    draw_stream_volume_slider(app);
    // With a single sharer there is nothing to switch to.
    if (collect_room_sharers(app).size() >= 2) {
      ImGui::SameLine();
      draw_stream_switcher(app);
    }
    if (themed_button("В отдельном окне", button_fill, width)) {
      app.popped_out = true;
      close_dialog(app);
      return;
    }
    if (themed_button("Перестать смотреть", button_fill, width)) {
      stop_watching(app);
      // The focus is cleared before the cameras are chosen again, because that choice favours the
      // focused person.
      app.call_focus.reset();
      update_camera_subscriptions(app);
      close_dialog(app);
      return;
    }
  }

  section_caption("ВИД ЗВОНКА");
  ImGui::Checkbox("Скрыть ленту в фокусе", &app.strip_hidden);
  ImGui::Checkbox("Скрыть свою плитку", &app.hide_own_tile);
  ImGui::Checkbox("Скрыть участников без видео", &app.hide_without_video);

  if (camera_choice_shown(app) && ImGui::CollapsingHeader("Какие камеры показывать")) {
    for (std::int64_t id : call_member_ids(app)) {
      // A hidden person whose camera is off is not listed but stays in the set, so the choice
      // still holds when the camera comes back on.
      if (id == app.own_uid || !has_camera_on(app, id)) continue;
      bool shown = !app.hidden_cameras.contains(id);
      const std::string name =
          ellipsize(shown_name(app, id), CAMERA_NAME_CHARS);
      // PushID takes an int, so the upper half of the id is folded into the lower. Without an id
      // per person, two people with the same shown name would share one checkbox.
      ImGui::PushID(static_cast<int>(id ^ (id >> 32)));
      if (ImGui::Checkbox(name.c_str(), &shown)) {
        if (shown) app.hidden_cameras.erase(id);
        else app.hidden_cameras.insert(id);
        update_camera_subscriptions(app);
      }
      ImGui::PopID();
    }
  }

  if (app.camera_capture) {
    section_caption("МОЯ КАМЕРА");
    const auto [name, status] = app.controls.share->capture_labels(*app.camera_capture);
    label(sized_text(ellipsize(name, OWN_CAMERA_NAME_CHARS), 14, TEXT_NORMAL));
    label(sized_text(status, 13, TEXT_MUTED));
    if (themed_button("Выключить камеру", button_fill, width)) toggle_camera(app);
  }
  // The button is drawn only while a share runs, since && stops before it otherwise. The dialog it
  // opens is the one that also starts a share.
  if (app.screen_capture && themed_button("Изменить источник или качество", button_fill, width)) {
    open_share_dialog(app);
    return;
  }
  if (themed_button("Реакции в звонке", button_fill, width)) {
    open_dialog(app, "reactions", Json::object());
    return;
  }
  if (has_room_permission(app, app.call_room, PERM_SOUNDBOARD) && themed_button("Панель звуков", button_fill, width)) {
    open_dialog(app, "soundboard", Json::object());
    return;
  }
  if (themed_button("Голос и устройства", button_fill, width)) {
    open_dialog(app, "settings", Json::object());
    return;
  }
  // Without a voice engine the line shows the default figures; the round trip comes from the app
  // state either way.
  VoiceStats stats;
  if (app.voice_engine) stats = voice_stats(*app.voice_engine);
  label(
      sized_text(call_statistics_line(app.last_pong_ms, stats.buffered_ms, stats.pauses, stats.drops), 12, TEXT_MUTED));
  if (themed_button("Готово", theme_accent_strong_color(), width)) close_dialog(app);
}
