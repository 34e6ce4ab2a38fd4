/*
 * Draws the form for a room and turns it into one request. Edits live in app.dialog_texts and
 * app.dialog_data, so they last from frame to frame, and saving hands both to
 * channel_save_request. Whether the room is a voice room decides which rows appear and which flags
 * may be sent; is_voice_room_data answers that in both places.
 */
#include "dialogs/channel_editor.h"

#include "base/json_access.h"
#include "net/protocol.h"
#include "state/dialog_bodies.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr ImU32 DROP_ROOM_FILL = DANGER_BUTTON_FILL;
constexpr float CATEGORY_GAP = 8;

// A JSON boolean true counts as on; any other type, the integer 1 included, reads as off.
bool switch_on(const nlohmann::json& data, const char* key) {
  const nlohmann::json& value = json_at(data, key);
  return value.is_boolean() && value.get<bool>();
}
}  // namespace

bool is_voice_room_data(const nlohmann::json& data) {
  const nlohmann::json& voice = json_at(data, "voice");
  if (voice.is_boolean()) return voice.get<bool>();
  return voice.is_number_integer() && voice.get<std::int64_t>() == 1;
}

nlohmann::json channel_save_request(std::string_view kind, std::int64_t space, const std::string& name,
                                    const std::string& topic, const nlohmann::json& data) {
  // A hidden row keeps its value in the data. If "forum" is ticked and "voice" is then switched
  // on, "forum" is still true there, so it is masked here and goes out as false; "stage" is masked
  // the other way round.
  const bool voice = is_voice_room_data(data);
  return room_settings_request(kind, space, name, topic, data, switch_on(data, "forum") && !voice,
                               switch_on(data, "stage") && voice);
}

void draw_channel_editor(AppState& app, std::string_view kind, const DialogFrame& frame) {
  nlohmann::json& data = app.dialog_data;
  if (!data.is_object()) data = nlohmann::json::object();
  const bool rename = kind == "rename";
  captioned_field("Название", app.dialog_texts[0], "общий", false);
  captioned_field("Тема", app.dialog_texts[1], "О чём здесь общаются", false);
  if (!rename) setting_switch_row(data, "voice", "Голосовой канал", false);
  setting_switch_row(data, "private", "Закрытый канал для администрации", false);
  // Read after the switch row, so a toggle made there already selects the rows below.
  const bool voice = is_voice_room_data(data);
  if (!voice) {
    setting_switch_row(data, "forum", "Форум с отдельными темами", false);
    setting_switch_row(data, "locked", "Только администрация может писать", false);
  }
  add_space(CATEGORY_GAP);
  json_text_field(data, "category", "Категория", "Без категории");
  if (voice) {
    setting_switch_row(data, "stage", "Сцена с очередью выступающих", false);
    setting_slider_row(data, "capacity", "Лимит мест · 0 без лимита", 0, ROOM_CAPACITY_MAX);
  } else {
    setting_slider_row(data, "slow", "Пауза между сообщениями, с", 0, ROOM_SLOW_MAX);
  }
  if (themed_button("Сохранить", theme_accent_strong_color(), frame.width)) {
    send_and_close_dialog(
        app, channel_save_request(kind, app.current_space, app.dialog_texts[0], app.dialog_texts[1], data));
    return;
  }
  if (!rename) return;
  // Copied out of the data, because opening another dialog may replace app.dialog_data, which
  // `data` refers to.
  const std::int64_t room = json_i64(data, "id");
  if (has_space_permission(app, PERM_MANAGE_ROLES) &&
      themed_button("Права ролей и участников", theme_surface_color(), frame.width)) {
    open_dialog(app, "rules", nlohmann::json{{"id", room}});
    return;
  }
  if (themed_button("Удалить канал", DROP_ROOM_FILL, frame.width))
    ask_confirm(app, drop_room_request(app.current_space, room), DROP_ROOM_QUESTION);
}
