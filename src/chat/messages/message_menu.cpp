/*
 * Decides which actions a message offers and turns a click on one into a request, another dialog
 * or a change of the composer's state. message_menu_rows makes the choice without drawing, and
 * draw_message_menu asks it again each time it draws, so the rows follow the current rights and
 * poll state. Each click handler returns at once, so one pass acts on one row at most. The picture
 * viewer works apart from the menu: it looks up a texture by file name and leaves the sizing to
 * photo_scale.
 */
#include "chat/messages/message_menu.h"

#include <algorithm>
#include <cmath>

#include "base/json_access.h"
#include "chat/messages/message_actions.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float BODY_TEXT_SIZE_PX = 14.0f;
constexpr float BODY_GAP = 5.0f;

// Needs "closed" to be a real boolean false, so a poll where it has another type does not count as
// open. The type test comes before get<bool>(), which throws on a value that is not a boolean.
bool is_open_poll(const Json& message) {
  const Json& closed = json_at(message, "closed");
  return json_at(message, "choices").is_array() && closed.is_boolean() && !closed.get<bool>();
}
bool is_poll(const Json& message) { return json_at(message, "choices").is_array(); }
bool is_sticker(const Json& message) { return !json_str(message, "emote").empty(); }
}  // namespace

// The order of the pushes is the order on screen. For example, the author of a plain text message
// in an ordinary room, holding only PERM_SEND, gets reply, save, copy, thread, edit and remove.
std::vector<MessageMenuRow> message_menu_rows(const AppState& app, const Json& message) {
  const std::int64_t room = app.current_room;
  // An own_uid of 0 matches nobody; without that test a message whose uid reads as 0 would count
  // as the user's own.
  const bool own = app.own_uid != 0 && json_i64(message, "uid") == app.own_uid;
  const bool moderates = has_room_permission(app, room, PERM_MODERATE_MESSAGES);
  // Both signs count: a conversation with a person and a group conversation each allow pinning
  // without PERM_PIN.
  const bool conversation = json_i64(find_by_id(app.server_state, "spaces", app.current_space), "other") != 0;
  std::vector<MessageMenuRow> rows;
  if (has_room_permission(app, room, PERM_REACT)) rows.push_back(MessageMenuRow::react);
  if (has_room_permission(app, room, PERM_SEND)) rows.push_back(MessageMenuRow::reply);
  rows.push_back(MessageMenuRow::save);
  rows.push_back(MessageMenuRow::copy);
  rows.push_back(MessageMenuRow::thread);
  if (is_open_poll(message) && (moderates || own)) rows.push_back(MessageMenuRow::end_poll);
  // Moderating does not help here: a moderator may remove another's message or end their poll, but
  // only the author edits.
  if (!is_poll(message) && !is_sticker(message) && own) rows.push_back(MessageMenuRow::edit);
  if (has_room_permission(app, room, PERM_PIN) || conversation) rows.push_back(MessageMenuRow::pin);
  if (moderates || own) rows.push_back(MessageMenuRow::remove);
  return rows;
}

// Takes the smaller of the two factors so that both sides fit. With a content width of 800 and a
// screen height of 770, a 1600 x 800 picture gets min(800/1600, 600/800) = 0.5, and a 100 x 100
// one min(8, 6) = 6.
std::optional<float> photo_scale(float content_width, float screen_height, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const float by_width = content_width / static_cast<float>(width);
  const float by_height = (screen_height - PHOTO_HEIGHT_MARGIN) / static_cast<float>(height);
  std::optional<float> scale;
  // An unusable factor is skipped and the other decides alone: at a screen height of 170 or less
  // the height factor is not positive, so only the width counts.
  for (float candidate : {by_width, by_height})
    if (std::isfinite(candidate) && candidate > 0) scale = scale ? std::min(*scale, candidate) : candidate;
  return scale;
}

void draw_message_menu(AppState& app, const DialogFrame& frame) {
  const Json& message = frame.data;
  const std::int64_t room = app.current_room;
  const std::int64_t id = frame.id;
  label(sized_text(ellipsize(json_str(message, "body"), MENU_BODY_CHARS - 1), BODY_TEXT_SIZE_PX, TEXT_MUTED));
  add_space(BODY_GAP);
  for (MessageMenuRow row : message_menu_rows(app, message)) {
    switch (row) {
      case MessageMenuRow::react:
        if (chevron_row("smile-plus", "Добавить реакцию", TEXT_NORMAL)) return open_dialog(app, "emoji", message);
        break;
      case MessageMenuRow::reply:
        if (chevron_row("reply", "Ответить", TEXT_NORMAL)) {
          // When forum_reply_request yields a request, it is sent in place of a reply through the
          // composer, and the reply target stays as it was.
          if (auto request = forum_reply_request(app, message)) return send_and_close_dialog(app, std::move(*request));
          app.reply_target = message;
          // Replying and editing exclude each other: this branch clears edit_id, and the edit
          // branch clears reply_target.
          app.edit_id = 0;
          return close_dialog(app);
        }
        break;
      case MessageMenuRow::save:
        if (chevron_row("bookmark", "Сохранить в закладках", TEXT_NORMAL))
          return send_and_close_dialog(app, save_post_request(id, false));
        break;
      case MessageMenuRow::copy:
        if (chevron_row("copy", "Скопировать текст", TEXT_NORMAL)) {
          // Copies the whole body, not the shortened text shown above the rows. The std::string
          // provides the terminating zero SetClipboardText needs and lives until the call returns.
          ImGui::SetClipboardText(std::string(json_str(message, "body")).c_str());
          return close_dialog(app);
        }
        break;
      case MessageMenuRow::thread:
        if (chevron_row("messages-square", "Открыть ветку ответов", TEXT_NORMAL))
          return send_and_close_dialog(app, thread_request(room, id));
        break;
      case MessageMenuRow::end_poll:
        if (themed_button("Завершить опрос", theme_surface_color(), frame.width))
          return send_and_close_dialog(app, message_action_request("end_poll", room, id));
        break;
      case MessageMenuRow::edit:
        if (chevron_row("pencil", "Изменить", TEXT_NORMAL)) {
          // The composer sends "edit" for this id with whatever the draft then holds.
          app.edit_id = id;
          app.reply_target = nullptr;
          app.drafts[room] = json_text(message, "body");
          return close_dialog(app);
        }
        break;
      case MessageMenuRow::pin:
        // Only the label depends on the current pin; the request is the same in both cases.
        if (chevron_row("pin", json_i64(message, "pin") != 0 ? "Открепить" : "Закрепить", TEXT_NORMAL))
          return send_and_close_dialog(app, message_action_request("pin", room, id));
        break;
      case MessageMenuRow::remove:
        // Nothing is deleted by this click: the finished request is handed to the confirmation
        // dialog along with its question.
        if (chevron_row("trash-2", "Удалить", COLOR_RED))
          return ask_confirm(app, message_action_request("delete", room, id), DELETE_QUESTION);
        break;
    }
  }
}

void draw_photo_viewer(AppState& app, const DialogFrame& frame) {
  // Looked up again at each draw, so the picture replaces the waiting text as soon as the texture
  // is found.
  const Texture* texture = app.textures.find(json_text(frame.data, "file"));
  if (!texture) {
    label(sized_text(PHOTO_WAITING_TEXT, BODY_TEXT_SIZE, TEXT_MUTED));
    return;
  }
  const auto scale = photo_scale(frame.width, frame.height, texture->width, texture->height);
  if (!scale) return;
  ImGui::Image(texture->imgui_id(), ImVec2(texture->width * *scale, texture->height * *scale));
}
