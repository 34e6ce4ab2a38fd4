/*
 * Draws the emoji dialog and the call reactions dialog, both as wrapping rows of buttons redrawn
 * each frame. In the emoji dialog a non-zero frame id means a reaction to that message; with 0 a
 * picked emoji goes into the room's draft, and stickers grouped by space may follow. A pick takes
 * effect at once and closes the dialog, so code that runs after a picker must check that the
 * dialog is still open before using its data.
 */
#include "chat/composer/emoji_picker.h"

#include <algorithm>

#include "base/json_access.h"
#include "base/text_case.h"
#include "chat/composer/composer_draft.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr ImVec2 REACTION_BUTTON{42, 41};
constexpr float REACTION_GLYPH = 23;
constexpr ImVec2 CALL_BUTTON{43, 42};
constexpr float CALL_GLYPH = 21;
constexpr float CALL_ROUNDING = 10;
constexpr float BUTTON_ROUNDING = 8;
constexpr float STICKER_SIZE = 44;
constexpr float NOTE_TEXT_SIZE = 13;

// Strips ASCII white space only, unlike the Unicode test used for drafts.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Keeps items of `size` side by side and starts a new line when the next
// one would pass the content's right edge.
class WrapRow {
 public:
  // The right edge is read once, in window coordinates, so make the row inside the window that
  // will hold its items.
  explicit WrapRow(float size) : size_(size), right_(ImGui::GetContentRegionMax().x) {}
  // Call it right before each item that will really be drawn: it counts items and measures from
  // the last one submitted.
  void before_item() {
    if (count_++ == 0) return;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The last item's edge is in screen coordinates, so the window position is taken off to
    // compare it with right_. With that item ending at 92, spacing 8 and size 42, the next one
    // ends at 142 and stays on the line if the content reaches that far. Otherwise SameLine is
    // skipped and ImGui's own line break stands.
    const float next_x = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + spacing;
    if (next_x + size_ <= right_) ImGui::SameLine();
  }

 private:
  float size_;
  float right_;
  int count_ = 0;
};

// A button showing one emoji; true when clicked.
bool emoji_button(const char* emoji, ImVec2 size, float glyph, float rounding) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The id comes from the emoji itself, so the same emoji twice under one id scope would clash.
  const ImGuiID id = window->GetID(emoji);
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect rect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  // Space is reserved before the clipping test, so a button scrolled out of view still holds its
  // place in the layout.
  ImGui::ItemSize(rect);
  if (!ImGui::ItemAdd(rect, id)) return false;
  bool hovered = false, held = false;
  const bool clicked = ImGui::ButtonBehavior(rect, id, &hovered, &held);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(rect.Min, rect.Max, hovered ? theme_color(ThemeRole::hover) : theme_surface_color(), rounding);
  const ImVec2 text = measure_text(FontFamily::regular, glyph, emoji);
  draw_text(draw, FontFamily::regular, glyph, ImVec2(rect.GetCenter().x - text.x / 2, rect.GetCenter().y - text.y / 2),
            TEXT_BRIGHT, emoji);
  return clicked;
}

void draw_reaction_picker(std::int64_t id, AppState& app) {
  WrapRow row(REACTION_BUTTON.x);
  for (const char* emoji : QUICK_EMOJI) {
    row.before_item();
    if (!emoji_button(emoji, REACTION_BUTTON, REACTION_GLYPH, BUTTON_ROUNDING)) continue;
    // With a message id the emoji is sent as a reaction; without one it is added to the end of the
    // draft and nothing is sent.
    if (id != 0) {
      send_request(app, react_request(app.current_room, id, emoji));
    } else {
      app.drafts[app.current_room] += emoji;
    }
    close_dialog(app);
    return;
  }
}

void draw_sticker_picker(const std::vector<Json>& records, AppState& app) {
  WrapRow row(STICKER_SIZE);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Json& record = records[i];
    const auto texture = emote_texture(app, json_text(record, "image"));
    // Tested before before_item(), so a sticker with no texture leaves no gap and is not counted
    // in the row.
    if (!texture) continue;
    row.before_item();
    // All the buttons share the label "##sticker"; the index tells them apart.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::ImageButton("##sticker", texture->imgui_id(), ImVec2(STICKER_SIZE, STICKER_SIZE));
    // Refers to the last item, so it must directly follow the button. The "%s" keeps a percent
    // sign in a name from being read as a format.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", json_text(record, "name").c_str());
    // Popped before the continue and return below, so the id stack stays balanced on each path.
    ImGui::PopID();
    if (!clicked) continue;
    // Must be worked out before reply_target is cleared below, or the sticker would lose the
    // message it answers.
    const std::int64_t reply = composer_reply_id(app.thread_root, app.reply_target);
    send_request(app, sticker_request(app.current_room, record, json_at(app.dialog_data, "large"), reply));
    app.reply_target = nullptr;
    close_dialog(app);
    return;
  }
}
}  // namespace

// Collects the spaces in order of first appearance, brings the current one to the front, then
// fills each group. Records from spaces 7, 3, 7, 9 with 9 current give the groups 9, 7, 3.
std::vector<StickerGroup> sticker_groups(const Json& emotes, std::int64_t current_space, std::string_view search) {
  std::vector<StickerGroup> groups;
  if (!emotes.is_array()) return groups;
  for (const Json& record : emotes) {
    const std::int64_t space = json_i64(record, "gid");
    if (std::none_of(groups.begin(), groups.end(), [&](const StickerGroup& g) { return g.space == space; }))
      groups.push_back({space, {}});
  }
  std::stable_partition(groups.begin(), groups.end(), [&](const StickerGroup& g) { return g.space == current_space; });
  // A blank search trims to an empty needle, which is found in any name, so all stickers stay.
  const std::string needle = utf8_lower(trim(search));
  for (StickerGroup& group : groups)
    for (const Json& record : emotes)
      if (json_i64(record, "gid") == group.space &&
          utf8_lower(json_str(record, "name")).find(needle) != std::string::npos)
        group.records.push_back(record);
  // Groups left without a match go, so no caption is drawn over an empty row.
  std::erase_if(groups, [](const StickerGroup& g) { return g.records.empty(); });
  return groups;
}

Json sticker_request(std::int64_t room, const Json& record, const Json& large, std::int64_t reply) {
  Json request = send_emote_message(room, json_text(record, "name"), "", false, reply);
  request["emote"] = json_at(record, "image");
  request["large"] = large;
  return request;
}

void draw_emoji_dialog(AppState& app, const DialogFrame& frame) {
  draw_reaction_picker(frame.id, app);
  // The picker above may just have closed the dialog, so its kind is checked again before the
  // sticker part uses the dialog's data. Reactions to a message stop here as well.
  if (frame.id != 0 || app.dialog_kind != "emoji") return;
  const Json& emotes = json_at(app.server_state, "emotes");
  if (!has_room_permission(app, app.current_room, PERM_ATTACH) || !emotes.is_array() || emotes.empty()) return;
  setting_switch_row(app.dialog_data, "large", "Отправить крупным стикером", false);
  captioned_field("Найти в коллекциях", app.dialog_texts[0], "Имя эмодзи", false);
  // Rebuilt each frame from the search text. The groups hold copies of the records, so they do not
  // depend on the state while a pick is handled.
  for (const StickerGroup& group : sticker_groups(emotes, app.current_space, app.dialog_texts[0])) {
    section_caption(json_text(find_by_id(app.server_state, "spaces", group.space), "name"));
    // Sticker ids restart from 0 in each group; the space's id keeps them distinct.
    ImGui::PushID(static_cast<int>(group.space));
    draw_sticker_picker(group.records, app);
    ImGui::PopID();
    // A pick closed the dialog, so the remaining groups are not drawn.
    if (app.dialog_kind != "emoji") return;
  }
}

void draw_call_reactions_dialog(AppState& app, const DialogFrame&) {
  // Closes the dialog by itself when there is no call room to send to.
  if (app.call_room == 0) return close_dialog(app);
  WrapRow row(CALL_BUTTON.x);
  for (const char* emoji : QUICK_EMOJI) {
    row.before_item();
    if (!emoji_button(emoji, CALL_BUTTON, CALL_GLYPH, CALL_ROUNDING)) continue;
    send_request(app, call_reaction_request(app.call_room, emoji));
    return close_dialog(app);
  }
  label(sized_text(CALL_REACTION_NOTE, NOTE_TEXT_SIZE, TEXT_MUTED));
}
