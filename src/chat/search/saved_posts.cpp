/*
 * Lists the bookmarked messages held in the dialog's data, leaving out those whose room is not in
 * the server state. Each row paints its header at measured positions, lets the layout place the
 * text and separator, and acts on its two buttons only at the end. Removing a bookmark just sends
 * a request, while the jump goes through open_room_at_message and closes the dialog, which is why
 * the list checks after every row whether it is still open.
 */
#include "chat/search/saved_posts.h"

#include "base/civil_time.h"
#include "base/json_access.h"
#include "chat/search/quick_switcher.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float ICON_BUTTON = 29;
constexpr float SEPARATOR_GAP = 6;
// An author shows in fewer than this many characters: a longer name keeps its first 18 and "…".
constexpr std::size_t AUTHOR_CHARS = 19;

void draw_saved_post_row(const Json& item, AppState& app, std::int64_t rid) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 header = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const std::string author = ellipsize(json_str(item, "author"), AUTHOR_CHARS - 1);
  const ImVec2 author_size = measure_text(FontFamily::bold, 15, author);
  // The header is as high as the taller of button and name; both texts are centred in it by half
  // the height left over.
  const float line = std::max(ICON_BUTTON, author_size.y);
  draw_text(draw, FontFamily::bold, 15, ImVec2(header.x, header.y + (line - author_size.y) / 2), TEXT_BRIGHT, author);
  const std::string when = format_local_time(read_at_timestamp(item), "%d.%m %H:%M");
  const ImVec2 when_size = measure_text(FontFamily::regular, 12, when);
  draw_text(draw, FontFamily::regular, 12, ImVec2(header.x + author_size.x + 8, header.y + (line - when_size.y) / 2),
            TEXT_FAINT, when);
  const float right = header.x + width;
  const ImRect remove(ImVec2(right - ICON_BUTTON, header.y), ImVec2(right, header.y + ICON_BUTTON));
  // With the right edge at 400, the remove button spans 371 to 400 and this one 338 to 367, which
  // leaves a gap of 4.
  const ImRect jump(ImVec2(right - 2 * ICON_BUTTON - 4, header.y),
                    ImVec2(right - ICON_BUTTON - 4, header.y + ICON_BUTTON));
  const bool removed = icon_button(remove, "bookmark-minus", "Убрать", TEXT_MUTED);
  const bool go = icon_button(jump, "arrow-up-right", "Перейти к сообщению", theme_accent_color());
  // Text painted through the draw list takes no layout space, so this reserves the header line and
  // the message text starts below it.
  ImGui::Dummy(ImVec2(width, line));
  label(sized_text(saved_post_text(item), 14, TEXT_NORMAL));
  add_space(SEPARATOR_GAP);
  ImGui::Separator();
  add_space(SEPARATOR_GAP);
  if (removed) send_request(app, save_post_request(json_i64(item, "id"), true));
  if (go) open_room_at_message(app, rid, json_i64(item, "id"));
}
}  // namespace

std::string saved_post_text(const Json& item) {
  const std::string body = json_text(item, "body");
  return body.empty() ? json_text(item, "filename") : body;
}

void draw_saved_posts_dialog(AppState& app, const DialogFrame& frame) {
  const Json& list = json_at(frame.data, "list");
  // Data without a "list" array gets the same hint as an empty list.
  if (!list.is_array() || list.empty()) {
    label(sized_text(NO_SAVED_POSTS_TEXT, 15, TEXT_MUTED));
    return;
  }
  for (const Json& item : list) {
    const std::int64_t rid = json_i64(item, "rid");
    if (find_by_id(app.server_state, "rooms", rid).is_null()) continue;
    // The button names repeat in every row, so the message id keeps their ids apart.
    ImGui::PushID(static_cast<int>(json_i64(item, "id")));
    draw_saved_post_row(item, app, rid);
    ImGui::PopID();
    // A jump has closed this dialog, so the rest of its list is no longer drawn.
    if (app.dialog_kind != "saved_posts") return;
  }
}
