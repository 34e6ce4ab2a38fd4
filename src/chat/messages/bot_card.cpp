/*
 * Draws the card of a bot message from its JSON: title, optional description, name and value
 * fields, then a row of buttons that send requests. draw_bot_card must run first, since it sets
 * card_right_edge, which the field and button functions read to decide where lines break. Buttons
 * work only while bot_buttons_enabled holds, and a press goes out through send_request for the
 * current room.
 */
#include "chat/messages/bot_card.h"

#include <string>

#include "state/actions.h"
#include "state/app_state.h"
#include "imgui.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "net/protocol.h"

namespace {

constexpr float TITLE_SIZE = 16.0f;
constexpr float DESCRIPTION_SIZE = 14.0f;
constexpr float FIELD_NAME_SIZE = 13.0f;
constexpr float FIELD_VALUE_SIZE = 14.0f;
constexpr float CARD_BUTTON_TEXT_SIZE = 13.0f;
constexpr float BUTTON_ROUNDING = 7.0f;
constexpr ImVec2 BUTTON_PADDING{10.0f, 7.0f};

// A label that wraps at the card's width.
void card_label(FontFamily family, float size, ImU32 color, std::string_view text, float wrap_right) {
  FontScope font(family, size);
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::PushTextWrapPos(wrap_right);
  // Passing both ends lets ImGui print a string_view that has no terminating null, and a percent
  // sign in the bot's text is not treated as a format.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Where the labels of the card being drawn wrap (window-local x); cards are
// drawn one at a time on the interface thread.
float card_right_edge = 0;

}  // namespace

// False while offline or when the current room's "locked" is not 0; the buttons are then still
// drawn, but faded.
bool bot_buttons_enabled(const AppState& app) {
  if (!app.is_online) return false;
  const nlohmann::json& room = find_by_id(app.server_state, "rooms", app.current_room);
  return json_i64(room, "locked") == 0;
}

nlohmann::json card_button_request(std::int64_t room, const nlohmann::json& message, const nlohmann::json& button) {
  // Both ids are handed over as the JSON values found in the records, without converting them to a
  // number or string.
  return bot_button_request(json_at(message, "id"), room, json_at(button, "id"));
}

void draw_bot_card(float width, const nlohmann::json& card, AppState& app, const nlohmann::json& message) {
  ImGui::PushID("card");
  // Measured from the cursor in window coordinates, the same ones PushTextWrapPos and
  // GetCursorPosX use: a cursor at 20 and a width of 400 put the edge at 420.
  card_right_edge = ImGui::GetCursorPosX() + width;
  ImGui::BeginGroup();
  card_label(FontFamily::bold, TITLE_SIZE, TEXT_BRIGHT, json_str(card, "title"), card_right_edge);
  const std::string_view description = json_str(card, "description");
  if (!description.empty())
    card_label(FontFamily::regular, DESCRIPTION_SIZE, TEXT_NORMAL, description, card_right_edge);
  const nlohmann::json& fields = json_at(card, "fields");
  if (fields.is_array() && !fields.empty()) {
    add_space(3.0f);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The index keeps the ImGui ids of one field apart from those of the next.
      ImGui::PushID(static_cast<int>(i));
      draw_card_fields(fields[i]);
      ImGui::PopID();
    }
  }
  const nlohmann::json& buttons = json_at(card, "buttons");
  if (buttons.is_array() && !buttons.empty()) {
    add_space(5.0f);
    draw_card_buttons(card, app, message);
  }
  // An item of zero height stretches the group to the full width, even if all the texts are short.
  ImGui::Dummy(ImVec2(width, 0));
  ImGui::EndGroup();
  ImGui::PopID();
}

// Draws a single field, name and value; the caller loops over the array.
void draw_card_fields(const nlohmann::json& field) {
  const std::string_view name = json_str(field, "name");
  const std::string_view value = json_str(field, "value");
  card_label(FontFamily::bold, FIELD_NAME_SIZE, TEXT_MUTED, name, card_right_edge);
  // The value follows on the same line when it fits, else on the next one.
  const ImVec2 value_size = measure_text(FontFamily::regular, FIELD_VALUE_SIZE, value);
  ImGui::SameLine();
  // The cursor already stands after the name here. With the edge at 420, a cursor at 300 and a
  // value 150 wide would reach 450, so the value moves down, where it can still wrap if it is
  // wider than the card.
  if (ImGui::GetCursorPosX() + value_size.x > card_right_edge) ImGui::NewLine();
  card_label(FontFamily::regular, FIELD_VALUE_SIZE, TEXT_BRIGHT, value, card_right_edge);
}

void draw_card_buttons(const nlohmann::json& card, AppState& app, const nlohmann::json& message) {
  const nlohmann::json& buttons = json_at(card, "buttons");
  // Tested here as well, so the function can be called on a card without a button array.
  if (!buttons.is_array()) return;
  const bool enabled = bot_buttons_enabled(app);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const nlohmann::json& button = buttons[i];
    const std::string_view text = json_str(button, "label");
    const ImVec2 text_size = measure_text(FontFamily::bold, CARD_BUTTON_TEXT_SIZE, text);
    // The padding counts on both sides: a label 60 wide makes a button 80 wide. It also keeps an
    // empty label from giving InvisibleButton a zero size, on which ImGui asserts.
    const ImVec2 size(text_size.x + 2 * BUTTON_PADDING.x, text_size.y + 2 * BUTTON_PADDING.y);
    if (i > 0) {
      ImGui::SameLine();
      // Buttons flow like words: one that would cross the card's edge starts a new line, while the
      // first always stays where it is.
      if (ImGui::GetCursorPosX() + size.x > card_right_edge) ImGui::NewLine();
    }
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginDisabled(!enabled);
    // Taken before the button is submitted, because that moves the cursor and the face is painted
    // at this spot afterwards.
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const bool pressed = ImGui::InvisibleButton("button", size);
    ImGui::EndDisabled();
    // The flag makes hovering count for disabled buttons too, so the hint also appears when they
    // can't be pressed.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The first button alone gets the accent colour, which marks it as the main choice.
    ImU32 fill = i == 0 ? theme_accent_strong_color() : theme_surface_color();
    ImU32 ink = TEXT_BRIGHT;
    // Disabled is tested before hovered, so a faded button doesn't light up under the pointer.
    if (!enabled) {
      fill = with_alpha(fill, DISABLED_BUTTON_FILL_ALPHA);
      ink = with_alpha(ink, DISABLED_BUTTON_TEXT_ALPHA);
    } else if (hovered) {
      fill = with_alpha(fill, HOVERED_BUTTON_FILL_ALPHA);
    }
    draw->AddRectFilled(a, ImVec2(a.x + size.x, a.y + size.y), fill, BUTTON_ROUNDING);
    draw_text(draw, FontFamily::bold, CARD_BUTTON_TEXT_SIZE, ImVec2(a.x + BUTTON_PADDING.x, a.y + BUTTON_PADDING.y),
              ink, text);
    if (hovered) ImGui::SetTooltip("%s", BOT_BUTTON_HINT);
    if (pressed && enabled) send_request(app, card_button_request(app.current_room, message, button));
    ImGui::PopID();
  }
}
