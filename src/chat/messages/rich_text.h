// Message markup, turned into styled runs without drawing anything.
// The service's markup is small: whole-body forms (a lone link, a fenced code
// block, one large emoji, emotes), and otherwise lines with a prefix ("> ",
// "# ", "## ", "- ") and inline spans (**bold**, __underline__, ~~strike~~,
// ||spoiler||, `code`, *italic*, @mention). Spans never nest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rich {

// The whole body is drawn in one of these forms; the first that applies wins.
enum class BodyForm {
  none,            // empty body: nothing is drawn for it
  message_emote,   // the message names an emote whose texture is loaded
  emote_fallback,  // the message names an emote still loading: dim text
  space_emote,     // the body is ":name:" of a loaded emote of the space
  link,            // the body is one https address
  code_block,      // ``` ... ```
  large_emoji,     // one emoji from the short list, drawn big
  lines,           // everything else: prefixes and spans
};

struct BodyFormInputs {
  std::string_view body;
  std::string_view emote;            // the message's "emote", empty when none
  bool emote_texture_ready = false;  // texture of `emote` is loaded
  bool space_emote_ready = false;    // a space emote matches and its texture is loaded
};

BodyForm choose_body_form(const BodyFormInputs& in);

bool is_link_body(std::string_view body);
bool is_code_block_body(std::string_view body);
bool is_large_emoji_body(std::string_view body);
// The text between the fences: only the three backquotes at each end go.
std::string_view code_block_text(std::string_view body);

// Font families the style kit installs.
enum class Family { proportional, monospace, bold };

// Text colours by role; the drawing step resolves them (some follow the theme).
enum class Ink {
  text,    // #DBDCE8
  bright,  // #F4F4FB
  dim,     // #A6A7BA
  faint,   // #898BA1
  code,    // #9DEBD0
  accent,  // the theme's accent
};

enum class Fill { none, highlight, background };

enum class RunKind {
  plain,
  line_break,
  quote_bar,     // "┃  " in front of a quoted line
  bullet,        // "•  " in front of a list line
  heading_mark,  // stands for the eaten "# " / "## ": no text
  bold,
  underline,
  strike,
  spoiler,
  code,
  italic,
  mention,
};

struct RunStyle {
  Family family = Family::proportional;
  float size = 15.5f;
  Ink ink = Ink::text;
  Fill fill = Fill::none;
  bool italic = false;
  bool underline = false;  // 1 px, #DBDCE8
  bool strike = false;     // 1 px, #A6A7BA
  bool operator==(const RunStyle&) const = default;
};

struct Run {
  std::string text;
  RunStyle style;
  RunKind kind = RunKind::plain;
  // The bytes of the body this run stands for, markers included; the runs of a
  // body tile it from start to end, so nothing the user wrote goes missing.
  std::size_t source_begin = 0;
  std::size_t source_end = 0;
};

// A line has at most this many spans; the rest of the line is plain text.
// This bounds the work a hostile line can cause.
inline constexpr int max_spans_per_line = 121;
// Longest name a mention may have; a longer run of name characters is plain text.
inline constexpr std::size_t max_mention_length = 24;

// What a hidden spoiler shows instead of its text.
inline constexpr std::string_view hidden_spoiler_text = " Спойлер ";

// Lays a body out in line form. `spoilers_revealed` decides what spoiler runs say.
std::vector<Run> layout_lines(std::string_view body, bool spoilers_revealed);

bool contains_spoiler(std::string_view body);

// Character classes shared by the markup rules.
bool is_white_space(char32_t c);
bool is_alphanumeric(char32_t c);

}  // namespace rich
