/*
 * Holds the composer's arithmetic and wording as functions of their arguments, with no drawing and
 * no app state. The draft's text decides the row count, the row count decides the box height, and
 * the box is placed upwards from the bottom edge. The other functions judge whether a draft may go
 * out, choose what it answers, build its request and word the reply bar and the hint.
 */
#include "chat/composer/composer_draft.h"

#include <algorithm>
#include <cmath>

#include "chat/messages/rich_text.h"
#include "net/protocol.h"
#include "base/json_access.h"
#include "base/utf8.h"
#include "ui/text_fit.h"

namespace {
constexpr float BOX_INSET = 17;
constexpr float ROW_HEIGHT = 21;
constexpr float ONE_ROW_HEIGHT = 54;
constexpr float BOX_BOTTOM_GAP = 20;
constexpr float TEXT_RESERVED = 183;  // buttons and margins beside the text
constexpr float GLYPH_WIDTH = 9;
constexpr std::size_t REPLY_AUTHOR_CHARS = 12;
constexpr std::size_t REPLY_BODY_CHARS = 24;
constexpr std::size_t HINT_TARGET_CHARS = 20;
}  // namespace

DraftCheck check_draft(std::string_view draft) {
  // Length is tested before content, so 8001 spaces give too_long, not blank.
  if (utf8_length(draft) > MESSAGE_MAX_CHARS) return DraftCheck::too_long;
  return draft_is_filled(draft) ? DraftCheck::send : DraftCheck::blank;
}

bool draft_is_filled(std::string_view draft) {
  for (std::size_t i = 0; i < draft.size();) {
    // Steps by whole characters, not bytes, so white space encoded in several bytes is recognised
    // too.
    const Utf8Char c = utf8_decode(draft, i);
    if (!rich::is_white_space(c.code)) return true;
    i += c.length;
  }
  return false;
}

int draft_rows(std::string_view draft, int chars_per_line) {
  // At least 1, since it divides the line length below.
  const std::size_t cpl = static_cast<std::size_t>(std::max(chars_per_line, 1));
  std::size_t rows = 0;
  std::size_t start = 0;
  // Stops once the count passes the maximum, so a long draft need not be scanned to its end.
  while (rows <= static_cast<std::size_t>(COMPOSER_MAX_ROWS)) {
    const std::size_t end = draft.find('\n', start);
    std::string_view line = draft.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // With 10 characters per line, an empty line takes 1 row, 9 characters take 1, and exactly 10
    // take 2, which leaves room for the cursor after a full line.
    rows += utf8_length(line) / cpl + 1;
    if (end == std::string_view::npos) break;
    start = end + 1;
    if (start == draft.size()) {
      // The final line break opens one more row (the empty last line is not counted again).
      rows += 1;
      break;
    }
  }
  return static_cast<int>(std::clamp<std::size_t>(rows, 1, COMPOSER_MAX_ROWS));
}

// For left 0, right 800, bottom 600 and a one-row draft: x0 17, width 766, 64 characters per line,
// height 54, y0 526. Five rows make the height 138 and move y0 up to 442.
ComposerGeometry composer_geometry(float left, float right, float bottom, std::string_view draft) {
  ComposerGeometry g;
  const float w = right - left;
  g.x0 = left + BOX_INSET;
  g.width = w - 2 * BOX_INSET;
  g.x1 = g.x0 + g.width;
  g.narrow = g.width < COMPOSER_NARROW_BELOW;
  g.chars_per_line = std::max(static_cast<int>(std::floor((g.width - TEXT_RESERVED) / GLYPH_WIDTH)), 1);
  g.rows = draft_rows(draft, g.chars_per_line);
  g.height = ONE_ROW_HEIGHT + ROW_HEIGHT * static_cast<float>(g.rows - 1);
  g.y0 = bottom - g.height - BOX_BOTTOM_GAP;
  g.cy = g.y0 + g.height / 2;
  // The narrow box gives up less width beside the editor: at 460 the editor gets 241, at 459 it
  // gets 319.
  g.editor_width = g.narrow ? g.width - 140 : g.width - 219;
  return g;
}

std::int64_t composer_reply_id(std::int64_t thread_root, const nlohmann::json& reply_target) {
  // An open thread wins even when a reply target is also set.
  if (thread_root != 0) return thread_root;
  return json_i64(reply_target, "id");
}

nlohmann::json composer_request(std::int64_t room, const std::string& body, std::int64_t reply, std::int64_t edit_id) {
  if (edit_id >= 1) return edit_request(room, body, reply, edit_id);
  return send_request_message(room, body, reply);
}

std::string reply_bar_text(const nlohmann::json& reply_target, std::int64_t edit_id) {
  if (edit_id != 0) return "Редактирование сообщения";
  const std::string_view body = json_str(reply_target, "body");
  // One "||" anywhere hides the whole body. The search runs on the uncut body, so a mark past the
  // 24th character counts as well.
  const std::string shown = body.find("||") != std::string_view::npos ? "[Спойлер]" : ellipsize(body, REPLY_BODY_CHARS);
  return "В ответ " + ellipsize(json_str(reply_target, "author"), REPLY_AUTHOR_CHARS) + " · " + shown;
}

std::string editor_hint(std::string_view placeholder, bool narrow) {
  if (narrow) return "Сообщение…";
  return "Написать в " + ellipsize(placeholder, HINT_TARGET_CHARS);
}
