/*
 * Draws the bot dialogs of the current space: a list, an editor and the screen for a fresh token.
 * The list opens "bot_edit" with JSON from bot_editor_data or new_bot_editor_data, and the editor
 * changes that JSON in app.dialog_data frame by frame, with the name kept apart in
 * dialog_texts[0]. Nothing reaches the server until a button queues a request. A uid of 0 marks a
 * bot that has not been created yet, which decides the buttons and the room warning.
 */
#include "dialogs/bots_manager.h"

#include <algorithm>
#include <optional>

#include "base/json_access.h"
#include "base/utf8.h"
#include "net/protocol.h"
#include "net/session_store.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

using Json = nlohmann::json;

namespace {
constexpr float COMMAND_FIELD_WIDTH = 181;
constexpr float REMOVE_BUTTON = 29;
constexpr ImU32 NOTE_COLOR = TEXT_WARNING;
constexpr ImU32 REMOVE_COLOR = COLOR_RED;
constexpr ImU32 DELETE_FILL = DANGER_BUTTON_FILL;

// The server's flags are integers, and only 1 means on; 0 and 2 both read as off.
bool is_on(const Json& record, const char* key) { return json_as_i64(json_at(record, key)) == 1; }

std::string room_name(const Json& rooms, std::int64_t id) { return json_text(find_element_by_id(rooms, id), "name"); }

void wrapped(std::string_view text, float size, ImU32 color, float width) {
  // The wrap position is measured from the window's edge, not from the text, so the cursor's
  // offset is added to get a line of `width`.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  label(sized_text(std::string(text), size, color));
  ImGui::PopTextWrapPos();
}

// Keeps the edited text within BOT_COMMAND_CHARS characters while it is typed.
int command_name_callback(ImGuiInputTextCallbackData* data) {
  return keep_typed_string(data, [](std::string_view typed) { return utf8_prefix_bytes(typed, BOT_COMMAND_CHARS); });
}

void draw_bot_room_picker(const Json& rooms, std::int64_t space, std::int64_t& selected) {
  for (const Json& room : bot_room_choices(rooms, space)) {
    const std::int64_t id = json_i64(room, "id");
    // The room's id keeps the entries apart for the toolkit, which would otherwise take two rooms
    // of the same name for one item.
    ImGui::PushID(static_cast<int>(id));
    if (ImGui::Selectable(json_text(room, "name").c_str(), id == selected)) selected = id;
    ImGui::PopID();
  }
}

void draw_bot_command_row(Json& entry, bool& remove, int index) {
  std::string text = json_text(entry, "command");
  // The field edits the string's own buffer. The size passed is the capacity plus one for the
  // terminator, and the resize callback enlarges the string when typing needs more.
  if (text.capacity() < 16) text.reserve(16);
  ImGui::SetNextItemWidth(COMMAND_FIELD_WIDTH);
  const std::string id = "##command-" + std::to_string(index);
  ImGui::InputTextWithHint(id.c_str(), "/команда", text.data(), text.capacity() + 1,
                           ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit, command_name_callback,
                           &text);
  // The text is rebuilt from the entry each frame, so an edit not stored here would be gone on the
  // next one. An untouched row leaves its entry as it was.
  if (ImGui::IsItemEdited()) entry["command"] = utf8_first_chars(text, BOT_COMMAND_CHARS);
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (icon_button(ImRect(at, ImVec2(at.x + REMOVE_BUTTON, at.y + REMOVE_BUTTON)), "x", "Удалить команду", REMOVE_COLOR))
    remove = true;
  // The button is placed by screen coordinates; this reserves its square in the layout so that the
  // next row starts below it.
  ImGui::Dummy(ImVec2(REMOVE_BUTTON, REMOVE_BUTTON));
}

void draw_bot_command_entry(Json& entry, bool& remove, int index) {
  draw_bot_command_row(entry, remove, index);
  json_text_field(entry, "response", "Автоответ", "Оставьте пустым для Python");
}

void draw_bot_commands(Json& data, float width) {
  // Works on a copy that replaces the original at the end. A missing or malformed list becomes an
  // empty one, and an item that is not an object becomes an empty command.
  Json commands = json_at(data, "commands");
  if (!commands.is_array()) commands = Json::array();
  // Removal waits until the loop is over. Erasing row 1 of three inside it would move row 2 into
  // its place while the index went on to 2, and that row would miss a frame.
  std::optional<std::size_t> removal;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    if (!commands[i].is_object()) commands[i] = Json::object();
    bool remove = false;
    draw_bot_command_entry(commands[i], remove, static_cast<int>(i));
    if (remove && !removal) removal = i;
    ImGui::EndGroup();
    ImGui::PopID();
    add_space(4);
  }
  if (removal) commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(*removal));
  // Checked after the removal, so taking a row out of a full list brings this button back in the
  // same frame.
  if (commands.size() < BOT_COMMANDS_MAX && themed_button("Добавить команду", theme_surface_color(), width))
    commands.push_back(Json::object());
  data["commands"] = std::move(commands);
}

void draw_bot_list(AppState& app, float width) {
  wrapped(
      "Бот работает в одном текстовом канале. Приветствия и ответы на команды выполняются автоматически. Для "
      "внешней программы используйте токен.",
      14, TEXT_MUTED, width);
  add_space(8);
  const Json& rooms = json_at(app.server_state, "rooms");
  if (themed_button("Добавить бота", theme_accent_strong_color(), width))
    return open_dialog(app, "bot_edit", new_bot_editor_data(rooms, app.current_space, app.current_room));
  const Json& bots = json_at(app.server_state, "bots");
  if (!bots.is_array()) return;
  for (const Json& bot : bots) {
    if (json_i64(bot, "gid") != app.current_space) continue;
    ImGui::PushID(static_cast<int>(json_i64(bot, "uid")));
    const bool clicked = themed_button(bot_list_label(bot, rooms), theme_surface_color(), width);
    // Has to come before the return below, or the toolkit's ID stack would stay unbalanced for the
    // frame.
    ImGui::PopID();
    if (clicked) return open_dialog(app, "bot_edit", bot_editor_data(bot));
  }
}

void draw_bot_editor(AppState& app, float width) {
  // A reference, so the rows below write straight into the dialog's data and the edits last from
  // frame to frame.
  Json& data = app.dialog_data;
  if (!data.is_object()) data = Json::object();
  const std::int64_t space = app.current_space;
  const std::int64_t uid = json_i64(data, "uid");
  const Json& rooms = json_at(app.server_state, "rooms");

  captioned_field("Имя бота", app.dialog_texts[0], "Робот", false);
  section_caption("ТЕКСТОВЫЙ КАНАЛ");
  // The picker changes this local value, and it is written back after the combo. The closed
  // combo's label was made earlier, so a new choice shows on the next frame.
  std::int64_t room = json_i64(data, "rid");
  ImGui::SetNextItemWidth(width - 8);
  const std::string face = "# " + room_name(rooms, room);
  if (ImGui::BeginCombo("##bot-room", face.c_str())) {
    draw_bot_room_picker(rooms, space, room);
    ImGui::EndCombo();
  }
  data["rid"] = room;
  // Compares the choice with the room the server has for this bot, so the warning goes away when
  // the old room is picked again. A new bot has no saved room to compare.
  if (uid != 0 && bot_room_changes(json_at(app.server_state, "bots"), uid, room))
    wrapped(BOT_ROOM_CHANGE_NOTE, 13, NOTE_COLOR, width);

  add_space(6);
  setting_switch_row(data, "active", "Бот включён", true);
  setting_switch_row(data, "send", "Разрешить отправку сообщений", true);
  setting_switch_row(data, "read", "Разрешить программе читать историю", false);

  section_caption("АВТОМАТИЧЕСКИЕ СООБЩЕНИЯ");
  wrapped("Поля необязательны. {user} — имя участника. {args} — текст после команды.", 13, TEXT_MUTED, width);
  json_text_field(data, "command", "Команда", "/help");
  json_text_field(data, "response", "Ответ на команду", "Привет, {user}!");
  // Closed until the user opens it; the toolkit's storage remembers the choice.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID extra = ImGui::GetID("bot-extra-commands");
  bool open = storage->GetBool(extra, false);
  if (chevron_row(open ? "chevron-down" : "chevron-right", "Дополнительные команды", TEXT_NORMAL)) {
    open = !open;
    storage->SetBool(extra, open);
  }
  if (open) draw_bot_commands(data, width);
  json_text_field(data, "welcome", "При входе на сервер", "Добро пожаловать, {user}!");

  if (themed_button(uid != 0 ? "Сохранить" : "Создать бота", theme_accent_strong_color(), width))
    return send_and_close_dialog(app, bot_save_request(uid, space, room, app.dialog_texts[0], data));
  // A bot that does not exist yet has no token to change and nothing to delete.
  if (uid == 0) return;
  // This and the deletion below hand a finished request to the confirmation instead of sending it
  // themselves.
  if (themed_button("Сменить токен", theme_surface_color(), width))
    return ask_confirm(app, bot_rotate_request(uid, space), BOT_ROTATE_QUESTION);
  if (themed_button("Удалить бота", DELETE_FILL, width))
    return ask_confirm(app, bot_delete_request(uid, space), BOT_DELETE_QUESTION);
}

void draw_bot_key(AppState& app, float width) {
  label(bold_text("Токен создан", 16, COLOR_GREEN));
  wrapped(
      "Скопируйте токен сейчас, если хотите подключить программу. Храните его в секрете. После закрытия окна можно "
      "будет только создать новый.",
      14, TEXT_NORMAL, width);
  add_space(8);
  label(sized_text(bot_interface_line(default_server_url()), 14, TEXT_MUTED));
  if (themed_button("Скопировать токен", theme_accent_strong_color(), width)) {
    // Read in place: the token is handed to the clipboard and never drawn.
    const Json& token = json_at(app.dialog_data, "token");
    ImGui::SetClipboardText(token.is_string() ? token.get_ref<const std::string&>().c_str() : "");
    set_notice(app, BOT_TOKEN_COPIED);
  }
  if (themed_button("Готово", theme_surface_color(), width)) close_dialog(app);
}
}  // namespace

// A paused bot reads like "Robot   ·   #general   ·   на паузе"; an active one ends after the
// room.
std::string bot_list_label(const Json& bot, const Json& rooms) {
  return json_text(bot, "name") + "   ·   #" + room_name(rooms, json_i64(bot, "rid")) +
         (is_on(bot, "active") ? "" : "   ·   на паузе");
}

// Takes over only the keys the editor uses and leaves null ones out. The flags change both name
// and type on the way: "can_read": 1 becomes "read": true, the form the switches work with.
Json bot_editor_data(const Json& bot) {
  Json data = Json::object();
  for (const char* key : {"uid", "name", "rid", "command", "commands", "response", "welcome"})
    if (const Json& value = json_at(bot, key); !value.is_null()) data[key] = value;
  data["send"] = is_on(bot, "can_send");
  data["read"] = is_on(bot, "can_read");
  data["active"] = is_on(bot, "active");
  return data;
}

// Keeps the server's order, which matters because new_bot_editor_data takes the first entry as its
// default. The rooms are copied, so the result does not depend on `rooms` staying alive.
std::vector<Json> bot_room_choices(const Json& rooms, std::int64_t space) {
  std::vector<Json> out;
  if (!rooms.is_array()) return out;
  for (const Json& room : rooms) {
    if (json_i64(room, "gid") != space) continue;
    // Only an integer other than 0 makes a voice room.
    if (json_as_i64(json_at(room, "voice")).value_or(0) != 0) continue;
    out.push_back(room);
  }
  return out;
}

// Prefers the open room when it is a text room of this space, else the first such room, else 0.
// With choices 4 and 7, an open room 7 gives 7, and an open voice room 9 gives 4. No "uid" is set,
// which is how the editor knows the bot is new.
Json new_bot_editor_data(const Json& rooms, std::int64_t space, std::int64_t open_room) {
  const std::vector<Json> choices = bot_room_choices(rooms, space);
  std::int64_t room = choices.empty() ? 0 : json_i64(choices.front(), "id");
  if (std::any_of(choices.begin(), choices.end(), [&](const Json& r) { return json_i64(r, "id") == open_room; }))
    room = open_room;
  return Json{{"rid", room}, {"send", true}, {"active", true}};
}

// With a saved "rid" of 4, choosing 7 gives true and choosing 4 gives false. A bot missing from
// the list also gives false, so no warning appears for it.
bool bot_room_changes(const Json& bots, std::int64_t uid, std::int64_t room) {
  if (!bots.is_array()) return false;
  for (const Json& record : bots)
    if (json_i64(record, "uid") == uid) return json_i64(record, "rid") != room;
  return false;
}

std::string bot_interface_line(std::string_view base_url) {
  return "GET / POST   " + std::string(base_url) + BOT_INTERFACE_PATH;
}

// An unknown kind draws nothing.
void draw_bots_dialog(AppState& app, std::string_view kind, float width) {
  if (kind == "bots") draw_bot_list(app, width);
  else if (kind == "bot_edit") draw_bot_editor(app, width);
  else if (kind == "bot_key") draw_bot_key(app, width);
}
