/*
 * Fills the quick panel's window each frame, from top to bottom: header, space and room choosers,
 * voice card, recent messages and the send field. quick_panel_content is the entry point; it
 * handles closing, opens the ImGui window and asks for the next repaint. The drawing functions
 * keep no state of their own: they read AppState and call actions such as open_room or
 * join_voice_room, so later parts of the same frame see what earlier ones changed. Text choices
 * and the sending rules sit in separate functions that draw nothing.
 */
#include "desktop/quick_panel.h"

#include <algorithm>

#include "base/civil_time.h"
#include "base/json_access.h"
#include "base/text_trim.h"
#include "base/utf8.h"
#include "imgui_internal.h"
#include "imgui_stdlib.h"
#include "net/protocol.h"
#include "admin/permissions.h"
#include "state/actions.h"
#include "state/hotkey_codes.h"
#include "state/voice_rooms.h"
#include "ui/fonts.h"
#include "ui/repaint.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float MARGIN = 14.0f;
constexpr float BUTTON = 29.0f;
constexpr std::size_t MESSAGES_SHOWN = 40;
constexpr std::size_t PEOPLE_SHOWN = 7;
constexpr std::size_t MESSAGE_MAX_CHARS = 8000;
// A chooser over (value, label) entries; returns the picked value when it differs.
std::optional<std::int64_t> chooser(const char* id, float width, const std::string& shown, ImU32 shown_colour,
                                    bool bold, const std::vector<std::pair<std::int64_t, std::string>>& entries,
                                    std::int64_t current) {
  ImGui::SetNextItemWidth(std::max(width, 1.0f));
  std::optional<std::int64_t> picked;
  // The font is pushed on the panel's draw list and must be popped from it:
  // popped inside the open list's window it would take that window's atlas
  // texture with it, and every entry would be drawn from no texture at all.
  FontScope font(bold ? FontFamily::bold : FontFamily::regular, 14.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, color_vec4(shown_colour));
  const bool open = ImGui::BeginCombo(id, shown.c_str());
  ImGui::PopStyleColor();
  if (open) {
    FontScope entry_font(FontFamily::regular, 14.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, color_vec4(TEXT_BRIGHT));
    for (const auto& [value, text] : entries) {
      ImGui::PushID(static_cast<int>(value));
      // Choosing the entry that is already current returns nothing, so callers do not reopen a
      // space or rejoin the room the user is in.
      if (ImGui::Selectable("##entry", value == current) && value != current) picked = value;
      ImGui::SameLine(ImGui::GetStyle().ItemSpacing.x);
      ImGui::TextUnformatted(text.c_str());
      ImGui::PopID();
    }
    ImGui::PopStyleColor();
  }
  // Ended once the entries' font has left the list's own draw list.
  if (open) ImGui::EndCombo();
  return picked;
}

// A square icon button at the cursor, laid out like an item.
bool square_button(std::string_view icon, std::string_view tooltip, ImU32 colour) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The position is taken before ItemSize moves the cursor on; the button is then drawn in the
  // space just reserved.
  const ImVec2 at = window->DC.CursorPos;
  ImGui::ItemSize(ImVec2(BUTTON, BUTTON));
  return icon_button(ImRect(at, ImVec2(at.x + BUTTON, at.y + BUTTON)), icon, tooltip, colour);
}

void draw_panel_header(AppState& app, ExtraWindowFrame& frame) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 at = window->DC.CursorPos;
  const float width = ImGui::GetContentRegionAvail().x;
  if (const Texture* logo = app.textures.find("logo"))
    paint_texture(window->DrawList, logo->imgui_id(), ImRect(at, ImVec2(at.x + 29, at.y + 29)), 6.0f);
  // The window has no title bar: a drag on the title moves it through the window manager.
  const ImRect title(ImVec2(at.x + 37, at.y), ImVec2(at.x + 37 + std::max(width - 50 - 37, 1.0f), at.y + 30));
  // With 400 points available the title runs from 37 to 350 and the close button starts at 371, so
  // a press on the button does not start a drag.
  paint_elided_text(window->DrawList, title.Min.x, title.GetCenter().y, "Kestrune   /   В игре", title.GetWidth(),
                    16.0f, TEXT_BRIGHT, true);
  const ImGuiID drag_id = window->GetID("##drag");
  // Registering the rectangle makes it the last item, which is the one IsItemHovered asks about.
  ImGui::ItemAdd(title, drag_id);
  if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) frame.start_drag = true;
  const ImRect close(ImVec2(at.x + width - BUTTON, at.y), ImVec2(at.x + width, at.y + BUTTON));
  if (icon_button(close, "x", "Скрыть · Esc", TEXT_MUTED)) app.quick_panel_open = false;
  ImGui::ItemSize(ImVec2(width, 30));
}

void draw_panel_rooms(AppState& app) {
  const float width = (ImGui::GetContentRegionAvail().x - 12) / 2;
  std::vector<std::pair<std::int64_t, std::string>> spaces;
  for (const ModelSpace& space : app.model.spaces()) {
    // A conversation with one person is named for them.
    const ModelLook* partner = space.other >= 1 ? app.model.look(space.other, 0) : nullptr;
    spaces.emplace_back(space.id, space.other >= 1 ? "@" + (partner ? partner->name : std::string()) : space.name);
  }
  std::string shown = "Выберите чат";
  for (const auto& [id, text] : spaces)
    if (id == app.current_space) shown = ellipsize(text, 17);
  if (auto picked = chooser("##space", width, shown, TEXT_BRIGHT, false, spaces, app.current_space))
    open_space(app, *picked);
  ImGui::SameLine(0, 12);
  const QuickPanelRooms rooms =
      quick_panel_text_rooms(app.model, app.current_space, app.current_room);
  if (auto picked = chooser("##room", width, rooms.shown, TEXT_BRIGHT, false, rooms.entries, app.current_room))
    open_room(app, *picked);
}

void draw_panel_voice_controls(AppState& app) {
  const bool in_call = app.call_room != 0;
  std::vector<std::pair<std::int64_t, std::string>> rooms;
  // Lists voice rooms of the space being viewed, which need not be the one the call is in. A room
  // without `perms` is offered; one that has them must carry PERM_CONNECT.
  for (std::size_t at : app.model.rooms_of(app.current_space)) {
    const ModelRoom& room = app.model.rooms()[at];
    if (room.voice && (!room.perms || (*room.perms & PERM_CONNECT) != 0)) rooms.emplace_back(room.id, room.name);
  }
  const ModelRoom* call_room = app.model.room(app.call_room);
  // The call's room is looked up in the whole model, so its name can show even when the list above
  // does not contain it.
  const std::string shown =
      in_call ? ellipsize(call_room ? std::string_view(call_room->name) : std::string_view(), 13) : "Войти в голос";
  if (auto picked = chooser("##voice", ImGui::GetContentRegionAvail().x - 134, shown,
                            in_call ? COLOR_GREEN : TEXT_MUTED, true, rooms, app.call_room))
    join_voice_room(app, *picked);
  if (!in_call) return;
  ImGui::SameLine();
  const bool busy = app.mic_test_streams || app.voice_recorder;
  // The button is evaluated first so that it is drawn even during a microphone test or recording;
  // `busy` only discards the click.
  if (square_button(app.muted ? "mic-off" : "mic", "Микрофон", app.muted || app.deafened ? COLOR_RED : TEXT_NORMAL) &&
      !busy)
    toggle_call_mute(app);
  ImGui::SameLine();
  if (square_button("headphones", "Звук", app.deafened ? COLOR_RED : TEXT_NORMAL))
    app.controls.desktop->handle_hotkey(app, HOTKEY_DEAFEN);
  ImGui::SameLine();
  if (square_button("phone-off", "Выйти", COLOR_RED)) {
    // The call state is reset first; the voice state is then sent with 0, the value that means no
    // call in call_room.
    reset_call_state(app);
    send_voice_state(app, 0);
  }
}

void draw_panel_people(AppState& app) {
  const auto people = app.model.occupants_of(app.call_room);
  bool first = true;
  for (std::size_t i = 0; i < people.size() && i < PEOPLE_SHOWN; ++i) {
    const std::int64_t uid = app.model.presence()[people[i]].id;
    if (!first) ImGui::SameLine();
    first = false;
    const ModelLook* look = app.model.look(uid, app.current_space);
    const std::string name = ellipsize(look ? std::string_view(look->name) : std::string_view(), 9);
    label(sized_text(name, 12.0f, speaking_in_call(app, uid) ? COLOR_GREEN : TEXT_MUTED));
  }
  // With ten people in the call, seven names are followed by "+3".
  if (people.size() > PEOPLE_SHOWN) {
    ImGui::SameLine();
    label(sized_text("+" + std::to_string(people.size() - PEOPLE_SHOWN), 12.0f, TEXT_MUTED));
  }
}

void draw_panel_message_row(AppState& app, const nlohmann::json& message) {
  const std::int64_t uid = json_i64(message, "uid");
  const ModelLook* look = app.model.look(uid, app.current_space);
  // The model's name wins; the author stored with the message covers people who have no look or an
  // empty name there.
  std::string name = look ? look->name : std::string();
  if (name.empty()) name = json_text(message, "author");
  label(bold_text_owned(ellipsize(name, 23), 14.0f, uid == app.own_uid ? theme_accent_color() : COLOR_GREEN));
  ImGui::SameLine();
  label(sized_text(format_local_time(read_at_timestamp(message), "%H:%M"), 12.0f, TEXT_FAINT));
}

void draw_panel_messages(AppState& app) {
  // 77 points are held back for the send field and the hint below; the list is never given less
  // than 60.
  const float height = std::max(ImGui::GetContentRegionAvail().y - 77, 60.0f);
  // The room is part of the ID, so each room's list has its own window state, scroll position
  // included.
  const std::string id = "##messages-" + std::to_string(app.current_room);
  if (ImGui::BeginChild(id.c_str(), ImVec2(0, height), false)) {
    if (app.room_messages.empty()) {
      label(sized_text("Нет сообщений для отображения", 14.0f, TEXT_MUTED));
    } else {
      // Starts at the latest 40 messages: with 100 loaded, indices 60..99. Blocked authors are
      // skipped after this cut, so fewer than 40 may appear.
      const std::size_t from =
          app.room_messages.size() > MESSAGES_SHOWN ? app.room_messages.size() - MESSAGES_SHOWN : 0;
      for (std::size_t i = from; i < app.room_messages.size(); ++i) {
        const nlohmann::json& message = app.room_messages[i];
        if (app.model.is_blocked(json_i64(message, "uid"))) continue;
        ImGui::PushID(static_cast<int>(i));
        draw_panel_message_row(app, message);
        label(sized_text(quick_panel_message_text(message), 14.0f, TEXT_NORMAL));
        add_space(3.0f);
        ImGui::PopID();
      }
    }
    // Kept at the newest end.
    ImGui::SetScrollHereY(1.0f);
  }
  ImGui::EndChild();
}

// Runs on an edit and cuts the text after 8000 characters. The cut falls at a character's end, not
// at a fixed byte, so a multi-byte letter is not split.
int keep_to_message_length(ImGuiInputTextCallbackData* data) {
  const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  if (utf8_length(text) > MESSAGE_MAX_CHARS) {
    const auto keep = static_cast<int>(utf8_prefix_bytes(text, MESSAGE_MAX_CHARS));
    data->DeleteChars(keep, data->BufTextLen - keep);
  }
  return 0;
}

void draw_panel_send(AppState& app) {
  // Indexing creates an empty draft when the room has none. The field edits the stored draft
  // directly, so unsent text outlives the panel being closed.
  std::string& draft = app.drafts[app.current_room];
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 at = window->DC.CursorPos;
  const float field_w = std::max(ImGui::GetContentRegionAvail().x - 44, 1.0f);
  // The button comes first, so that after either way of sending the field,
  // drawn next, is the item that takes the keyboard back.
  const ImRect button(ImVec2(at.x + field_w + 8, at.y + 3), ImVec2(at.x + field_w + 8 + BUTTON, at.y + 3 + BUTTON));
  const bool clicked = icon_button(button, "send", "Отправить", theme_accent_color());
  ImGui::SetCursorScreenPos(at);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 9));
  ImGui::SetNextItemWidth(field_w);
  // The panel opens for typing: the field has the keyboard from the start.
  if (ImGui::IsWindowAppearing() || clicked) ImGui::SetKeyboardFocusHere();
  ImGui::PushStyleColor(ImGuiCol_Text, color_vec4(TEXT_BRIGHT));
  const bool entered = ImGui::InputTextWithHint("##send", "Написать сообщение", &draft,
                                                ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                                keep_to_message_length);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  // Enter ends editing in the field; -1 names the item just drawn and gives it the keyboard again.
  if (entered) ImGui::SetKeyboardFocusHere(-1);
  if (entered || clicked) send_quick_panel_draft(app);
}

// The central panel over the whole window.
bool begin_panel() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  // Begin reads these styles, so they are popped right after it and do not reach the panel's
  // contents. The count given to PopStyleVar must match the pushes here.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(MARGIN, MARGIN));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, color_vec4(theme_color(ThemeRole::canvas)));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
  const bool open = ImGui::Begin("##quick-panel", nullptr, flags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  return open;
}
}  // namespace

// A message without text is shown by its file name. One "||" anywhere replaces the whole line, so
// "see ||this||" becomes "[Спойлер]". The test runs before the shortening; otherwise a marker
// beyond the cut would go unnoticed and the text before it would be shown.
std::string quick_panel_message_text(const nlohmann::json& message) {
  std::string text = json_text(message, "body");
  if (text.empty()) text = json_text(message, "filename");
  if (text.find("||") != std::string::npos) return "[Спойлер]";
  return ellipsize(text, 349);
}

// Entries carry full names, while the closed box shows the current one shortened behind "# ". When
// the current room is a voice room or belongs to another space, the prompt stays.
QuickPanelRooms quick_panel_text_rooms(const StateModel& model, std::int64_t space, std::int64_t current_room) {
  QuickPanelRooms out;
  out.shown = "Выберите канал";
  for (std::size_t at : model.rooms_of(space)) {
    const ModelRoom& room = model.rooms()[at];
    if (room.voice) continue;
    out.entries.emplace_back(room.id, room.name);
    if (out.entries.back().first == current_room) out.shown = "# " + ellipsize(out.entries.back().second, 15);
  }
  return out;
}

// Ids of 0 and below are not rooms to write in. A room the model does not know is allowed; a
// locked one is not.
bool quick_panel_can_send(const AppState& app) {
  if (app.current_room <= 0) return false;
  const ModelRoom* room = app.model.room(app.current_room);
  return !(room && room->locked);
}

// Trimming only decides whether there is anything to send: spaces alone are refused, while " hi "
// is passed on with its spaces. Using find instead of indexing avoids creating a draft for a room
// that has none.
bool send_quick_panel_draft(AppState& app) {
  auto found = app.drafts.find(app.current_room);
  if (found == app.drafts.end() || trim_white_space(found->second).empty()) return false;
  // The draft goes only once its request is queued; a refused one stays for another try.
  if (!send_request(app, send_request_message(app.current_room, found->second, app.thread_root))) return false;
  found->second.clear();
  return true;
}

void draw_quick_panel(AppState& app, ExtraWindowFrame& frame) {
  draw_panel_header(app, frame);
  add_space(6.0f);
  draw_panel_rooms(app);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10.0f);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, color_vec4(theme_color(ThemeRole::panel)));
  if (ImGui::BeginChild("##voice-card", ImVec2(0, 0),
                        ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding,
                        ImGuiWindowFlags_NoScrollbar)) {
    draw_panel_voice_controls(app);
    // call_room is read again here because the controls above can start or end a call.
    if (app.call_room != 0) draw_panel_people(app);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  add_space(5.0f);
  draw_panel_messages(app);
  if (quick_panel_can_send(app)) draw_panel_send(app);
  else label(sized_text("Нет доступного канала для отправки", 14.0f, TEXT_MUTED));
  label(sized_text("Ctrl+Shift+Y   ·   Скрыть панель", 12.0f, TEXT_FAINT));
}

void quick_panel_content(AppState& app, ExtraWindowFrame& frame) {
  // Closing clears the flag and returns before begin_panel, so no Begin is left without its End.
  if (frame.close_requested || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    app.quick_panel_open = false;
    return;
  }
  if (begin_panel()) draw_quick_panel(app, frame);
  // ImGui requires End even when Begin returned false, so the call stands outside the condition.
  ImGui::End();
  request_repaint_after(QUICK_PANEL_REPAINT_SECONDS);
}
