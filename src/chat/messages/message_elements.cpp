/*
 * Draws the parts of a message around its text and turns clicks on them into actions. Small
 * functions without drawing choose widths, colours and strings; the drawing functions start at the
 * ImGui cursor, measure, paint, and leave an item of the size used so that the layout moves on.
 * The header paints from left to right with a running x, while the card has to be laid out before
 * its frame can be sized. A click on a name opens the author's profile, and one on a reaction chip
 * sends a request for the current room.
 */
#include "chat/messages/message_elements.h"

#include <algorithm>

#include "admin/roles.h"
#include "state/permissions.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "chat/messages/bot_card.h"
#include "chat/messages/message_row.h"
#include "chat/messages/rich_text.h"
#include "state/dialog_state.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "net/protocol.h"

namespace {

constexpr float NAME_SIZE = 15.0f;
constexpr float HEADER_HEIGHT = 20.0f;
constexpr float HEADER_GAP = 8.0f;
constexpr float TIME_SIZE = 12.0f;
constexpr float BADGE_TEXT_SIZE = 10.0f;
constexpr float QUOTE_SIZE = 13.0f;
// A reply quote shows at most this many characters.
constexpr std::size_t QUOTE_MAX_CHARS = 60;
constexpr float CHIP_TEXT_SIZE = 13.0f;
constexpr ImVec2 CHIP_MIN_SIZE{46.0f, 26.0f};
constexpr float CHIP_PADDING_X = 10.0f;

}  // namespace

// [SECTION] derivations

float header_name_max_width(float row_width) {
  const float reserved = row_width < 450.0f ? 260.0f : 320.0f;
  // A 400 px row leaves 140 px for the name and a 450 px row 130, as more is reserved from there
  // on. A 300 px row would leave 40 and is raised to 66; a 900 px row is held at 300.
  return std::clamp(row_width - reserved, 66.0f, 300.0f);
}

// The first match wins: bot, then rank 1, then rank 2, then the role colour, which counts at rank
// 0 only. Own messages differ from others just when none of these apply.
ImU32 header_name_color(const NameColorInputs& in) {
  if (in.is_bot) return NAME_BOT;
  if (in.rank == 1) return theme_accent_color();
  if (in.rank == 2) return NAME_OWNER;
  // Folds the stored number into 0 to 7: 10 becomes 2, and a negative one becomes 0.
  if (in.rank == 0 && in.has_role) return member_color(std::max<std::int64_t>(in.top_role_color, 0) & 7);
  return in.is_own ? NAME_OWN : TEXT_BRIGHT;
}

std::string reply_quote_text(std::string_view quote) {
  // A single "||" anywhere replaces the whole quote, so hidden text cannot show through in the
  // preview.
  if (quote.find("||") != std::string_view::npos) return "[Спойлер]";
  return ellipsize(quote, QUOTE_MAX_CHARS - 1);
}

std::string reaction_chip_text(const ReactionGroup& group) { return group.emoji + "  " + std::to_string(group.count); }

nlohmann::json reaction_request(std::int64_t room, std::int64_t message_id, const std::string& emoji) {
  return react_request(room, message_id, emoji);
}

// [SECTION] header

void draw_message_header(AppState& app, const MessageRowInputs& row) {
  // The caller must set row.message, as it is dereferenced at once.
  const nlohmann::json& message = *row.message;
  const std::string name(row.author_profile.is_null() ? json_str(message, "author")
                                                      : json_str(row.author_profile, "name"));
  NameColorInputs colour_in;
  colour_in.is_bot = row.is_bot;
  colour_in.rank = row.author_rank;
  colour_in.is_own = row.author_uid == app.own_uid;
  // Roles are looked up only where header_name_color would use them.
  if (row.author_rank == 0 && !row.is_bot) {
    const nlohmann::json roles = member_roles(app, row.author_uid);
    if (const nlohmann::json* top = top_role(roles)) {
      colour_in.has_role = true;
      colour_in.top_role_color = json_i64(*top, "color");
    }
  }
  const ImU32 name_color = header_name_color(colour_in);
  // The name is shortened before it is measured, so the click area and all that follows on the
  // line fit the shown text.
  const std::string shown = fit_text_to_width(name, header_name_max_width(row.row_width), NAME_SIZE);

  ImGui::PushID("header");
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float mid = origin.y + HEADER_HEIGHT * 0.5f;
  float x = origin.x;

  const ImVec2 name_size = measure_text(FontFamily::bold, NAME_SIZE, shown);
  ImGui::SetCursorScreenPos(ImVec2(x, mid - name_size.y * 0.5f));
  // ImGui does not accept a button of zero width, which an empty name would give. A bot's name
  // gets the item too, but a click on it does nothing.
  if (ImGui::InvisibleButton("name", ImVec2(std::max(name_size.x, 1.0f), name_size.y)) && !row.is_bot) {
    open_author_profile(app, row.author_uid);
  }
  // IsItemHovered refers to the last item, so this must directly follow the button.
  if (!row.is_bot && ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  draw_text(draw, FontFamily::bold, NAME_SIZE, ImVec2(x, mid - name_size.y * 0.5f), name_color, shown);
  x += name_size.x + HEADER_GAP;

  if (row.is_bot) {
    const ImVec2 text = measure_text(FontFamily::bold, BADGE_TEXT_SIZE, "БОТ");
    const ImVec2 a(x, mid - text.y * 0.5f - 2.0f), b(x + text.x + 10.0f, mid + text.y * 0.5f + 2.0f);
    draw->AddRectFilled(a, b, theme_accent_strong_color(), 5.0f);
    draw_text(draw, FontFamily::bold, BADGE_TEXT_SIZE, ImVec2(a.x + 5.0f, a.y + 2.0f), TEXT_BRIGHT, "БОТ");
    x = b.x + HEADER_GAP;
  }
  if (row.author_rank == 2) {
    paint_icon(draw, x + 7.5f, mid, "crown", 14.0f, name_color);
    x += 15.0f + HEADER_GAP;
  }
  const std::string time = format_local_time(read_at_timestamp(message), "%H:%M");
  const ImVec2 time_size = measure_text(FontFamily::regular, TIME_SIZE, time);
  draw_text(draw, FontFamily::regular, TIME_SIZE, ImVec2(x, mid - time_size.y * 0.5f), TEXT_FAINT, time);
  x += time_size.x;
  if (json_i64(message, "pin") == 1) {
    // The gap goes before the pin, not after it, so x ends where the last thing drawn ends.
    x += HEADER_GAP;
    paint_icon(draw, x + 7.5f, mid, "pin", 13.0f, theme_accent_color());
    x += 15.0f;
  }
  // Goes back to the start and covers the line with one item, so the header takes HEADER_HEIGHT
  // whatever the name button did to the cursor.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(x - origin.x, HEADER_HEIGHT));
  ImGui::PopID();
}

void draw_bot_badge() {
  // Read before the Dummy, which moves the cursor on.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = measure_text(FontFamily::bold, BADGE_TEXT_SIZE, "БОТ");
  ImGui::Dummy(size);
  draw_text(ImGui::GetWindowDrawList(), FontFamily::bold, BADGE_TEXT_SIZE, at, TEXT_BRIGHT, "БОТ");
}

// [SECTION] reply quote and code block

void draw_reply_quote(const nlohmann::json& message, float width) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float height = 18.0f;
  paint_icon(draw, origin.x + 8.0f, origin.y + height * 0.5f, "reply", 14.0f, theme_accent_color());
  const float left = origin.x + 16.0f + HEADER_GAP;
  // The icon and gap take 24 px, so a width of 200 leaves 176 for the text; a very narrow column
  // still gets 1.
  const float room = std::max(width - (left - origin.x), 1.0f);
  const std::string text = reply_quote_text(json_str(message, "quote"));
  // One row: what does not fit is cut and ends in "…".
  paint_elided_text(draw, left, origin.y + height * 0.5f, text, room, QUOTE_SIZE, TEXT_MUTED, false);
  // Reserves the width really used: a 300 px text in a 176 px room counts as 176.
  ImGui::Dummy(ImVec2(left - origin.x + std::min(measure_text(FontFamily::regular, QUOTE_SIZE, text).x, room), height));
}

void draw_code_block(std::string_view body) {
  const std::string_view code = rich::code_block_text(body);
  // Unformatted: the code is drawn as it came, whatever its length.
  ImGui::TextUnformatted(code.data(), code.data() + code.size());
}

// [SECTION] reaction chips

void draw_reaction_chips(AppState& app, const std::vector<ReactionGroup>& groups, std::int64_t message_id,
                         float width) {
  ImGui::PushID("reactions");
  // Fixed before the loop, since the cursor moves with each chip.
  const float right = ImGui::GetCursorScreenPos().x + width;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const ReactionGroup& group = groups[i];
    const std::string text = reaction_chip_text(group);
    const ImVec2 text_size = measure_text(FontFamily::regular, CHIP_TEXT_SIZE, text);
    // Text 30 px wide makes a 50 px chip; text 20 px wide would make 40 and gets the minimum of
    // 46.
    const ImVec2 size(std::max(CHIP_MIN_SIZE.x, text_size.x + 2 * CHIP_PADDING_X),
                      std::max(CHIP_MIN_SIZE.y, text_size.y + 6.0f));
    // The first chip skips the wrap test, so one wider than the column does not leave an empty row
    // above it.
    if (i > 0) {
      // Wrap: keep on the row while the chip fits.
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + size.x > right) ImGui::NewLine();
    }
    // The chips share the label "chip", so the index keeps their ids apart.
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("chip", size);
    const ImVec2 b(a.x + size.x, a.y + size.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(a, b, group.mine ? theme_color(ThemeRole::selected) : theme_surface_color(), 8.0f);
    if (group.mine) draw->AddRect(a, b, theme_accent_strong_color(), 8.0f, 0, 1.0f);
    draw_text(draw, FontFamily::regular, CHIP_TEXT_SIZE,
              ImVec2(a.x + (size.x - text_size.x) * 0.5f, a.y + (size.y - text_size.y) * 0.5f),
              group.mine ? theme_accent_color() : TEXT_NORMAL, text);
    // The request is the same whether or not the reaction is already the user's, and the groups
    // are not changed here.
    if (clicked) send_request(app, reaction_request(app.current_room, message_id, group.emoji));
    ImGui::PopID();
  }
  ImGui::PopID();
}

// [SECTION] card frame

void draw_card_frame(AppState& app, const nlohmann::json& message, float available_width) {
  const nlohmann::json& card = json_at(message, "card");
  const ImU32 stripe = member_color(std::max<std::int64_t>(json_i64(card, "color"), 0) & 7);
  add_space(3.0f);
  // This is the content's width, without the frame's padding: 400 px available gives 365, 600
  // gives 416 and 100 gives 130.
  const float width = std::clamp(available_width - 35.0f, 130.0f, 416.0f);

  // The frame is painted after its contents are known, on a layer beneath them.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImDrawListSplitter layers;
  layers.Split(draw, 2);
  layers.SetCurrentChannel(draw, 1);
  const ImVec2 top_left = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  add_space(12.0f);
  ImGui::Indent(16.0f);
  draw_bot_card(width, card, app, message);
  ImGui::Unindent(16.0f);
  // ImGui has already added its item spacing below the last item, so that is taken off the
  // padding: with a spacing of 4, 8 is added.
  add_space(12.0f - ImGui::GetStyle().ItemSpacing.y);
  ImGui::EndGroup();
  // The 32 is the left indent of 16 and the same on the right. The right edge comes from width and
  // not from the group, so wide content does not stretch the frame.
  const ImVec2 bottom_right(top_left.x + width + 32.0f, ImGui::GetItemRectMax().y);
  layers.SetCurrentChannel(draw, 0);
  draw->AddRectFilled(top_left, bottom_right, theme_color(ThemeRole::panel), 10.0f);
  draw->AddRect(top_left, bottom_right, theme_color(ThemeRole::separator), 10.0f, 0, 1.0f);
  layers.Merge(draw);
  // Painted after the merge, so the stripe lies over the panel and its border; the 7 px insets
  // keep it off the rounded corners.
  draw->AddRectFilled(ImVec2(top_left.x, top_left.y + 7.0f), ImVec2(top_left.x + 4.0f, bottom_right.y - 7.0f), stripe,
                      3.0f);
}
