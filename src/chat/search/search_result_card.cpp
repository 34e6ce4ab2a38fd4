/*
 * Paints one search hit as a filled card: a hand-placed header line with the jump button at its
 * right edge, and the wrapped preview below. The card's body runs as a callback that only records
 * the click, and the jump through open_room_at_message follows once the card is finished.
 */
#include "chat/search/search_result_card.h"

#include "imgui.h"
#include "imgui_internal.h"

#include "chat/search/quick_switcher.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float CARD_MARGIN = 10.0f;
constexpr float CARD_ROUNDING = 10.0f;
constexpr float JUMP_BUTTON = 29.0f;
}  // namespace

std::string search_result_preview(const Json& result) {
  std::string text(json_str(result, "body"));
  if (text.empty()) text = json_str(result, "filename");
  // Tested before shortening, so a marker beyond the 240th character still hides the whole text. A
  // single "||" is enough, and file names are tested too.
  if (text.find("||") != std::string::npos) return "[Спойлер]";
  return ellipsize(text, 240);
}

void draw_search_result_card(float width, const Json& result, const Json& room, AppState& app, std::int64_t rid) {
  // The margin is taken off both sides: a card 320 wide leaves 300 for the content.
  float inner = width - 2 * CARD_MARGIN;
  bool go = false;
  filled_card(width, CARD_MARGIN, theme_color(ThemeRole::panel), CARD_ROUNDING, [&] {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 header = ImGui::GetCursorScreenPos();
    std::string author = ellipsize(json_str(result, "author"), 15);
    ImVec2 author_size = measure_text(FontFamily::bold, 14.0f, author);
    // The taller of button and name sets the header's height, and both texts are centred within
    // it.
    float line = std::max(JUMP_BUTTON, author_size.y);
    draw_text(draw, FontFamily::bold, 14.0f, ImVec2(header.x, header.y + (line - author_size.y) / 2), TEXT_BRIGHT,
              author);
    std::string where = "#" + ellipsize(json_str(room, "name"), 14) + "   ·   " +
                        format_local_time(read_at_timestamp(result), "%d.%m %H:%M");
    ImVec2 where_size = measure_text(FontFamily::regular, 12.0f, where);
    draw_text(draw, FontFamily::regular, 12.0f,
              ImVec2(header.x + author_size.x + 8.0f, header.y + (line - where_size.y) / 2), TEXT_MUTED, where);
    ImRect jump(ImVec2(header.x + inner - JUMP_BUTTON, header.y), ImVec2(header.x + inner, header.y + JUMP_BUTTON));
    go = icon_button(jump, "arrow-up-right", "Перейти к сообщению", theme_accent_color());
    // Reserves the header's area in the layout, because the draw-list text above takes none.
    ImGui::Dummy(ImVec2(inner, line));

    ImGui::PushTextWrapPos(header.x + inner);
    label(sized_text(search_result_preview(result), 14.0f, TEXT_NORMAL));
    ImGui::PopTextWrapPos();
  });

  // The jump closes the open dialog, so it must not run while the card is still being drawn.
  if (go) open_room_at_message(app, rid, json_i64(result, "id"));
}
