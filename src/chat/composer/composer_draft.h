// The composer's rules that need no drawing: when a draft may be sent, how
// many rows it takes, where the box and its buttons sit, and the request a
// sent draft becomes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The longest message the service takes, in characters.
inline constexpr std::size_t MESSAGE_MAX_CHARS = 8000;
inline constexpr const char* NOTICE_MESSAGE_TOO_LONG = "Максимум 8000 символов";
// The editor grows with its text up to this many rows.
inline constexpr int COMPOSER_MAX_ROWS = 5;
// Narrower boxes hide the voice-message and poll buttons.
inline constexpr float COMPOSER_NARROW_BELOW = 460;
// Typing notices are at least this far apart.
inline constexpr std::int64_t TYPING_INTERVAL_MS = 1501;

enum class DraftCheck {
  send,      // 1 to 8000 characters with something that is not white space
  blank,     // empty or white space only: nothing happens, the draft stays
  too_long,  // over 8000 characters: the notice, the draft stays
};
DraftCheck check_draft(std::string_view draft);

// The draft holds a character that is not Unicode white space.
bool draft_is_filled(std::string_view draft);

// Rows of the editor for `draft` at `chars_per_line`, 1..5: every line (split
// at "\n", a "\r" before it dropped) takes floor(length / cpl) + 1 rows, and a
// final line break adds one more.
int draft_rows(std::string_view draft, int chars_per_line);

// Where the composer sits inside the room view's rectangle.
struct ComposerGeometry {
  float x0 = 0, x1 = 0, width = 0;  // the box: left, right, N
  bool narrow = false;
  int chars_per_line = 1;
  int rows = 1;
  float height = 54;  // h
  float y0 = 0;       // the box's top
  float cy = 0;       // the box's vertical centre
  float editor_width = 0;
};
ComposerGeometry composer_geometry(float left, float right, float bottom, std::string_view draft);

// The message a sent draft answers: the open thread's root, else the reply
// target's "id", else 0.
std::int64_t composer_reply_id(std::int64_t thread_root, const nlohmann::json& reply_target);

// "send" with "id": 0, or "edit" of `edit_id` when it is 1 or more. The body
// goes exactly as typed.
nlohmann::json composer_request(std::int64_t room, const std::string& body, std::int64_t reply, std::int64_t edit_id);

// The text of the bar above the box: "Редактирование сообщения" while editing,
// else "В ответ {author} · {body}" (the body hidden as "[Спойлер]").
std::string reply_bar_text(const nlohmann::json& reply_target, std::int64_t edit_id);

// The editor's hint: "Сообщение…" when narrow, else "Написать в {placeholder}".
std::string editor_hint(std::string_view placeholder, bool narrow);
