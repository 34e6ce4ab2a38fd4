/*
 * Decides how a message body is shown and cuts ordinary text into styled runs. choose_body_form
 * first tests whether the whole body is one special thing, such as a link or a code block.
 * Otherwise layout_lines splits the body at newlines, takes a leading mark off each line and scans
 * the rest for inline spans. Every run records the byte range of the body it came from, and
 * together these ranges cover the body in order without gaps, even where the shown text differs
 * from the source. No state is kept between calls.
 */
#include "chat/messages/rich_text.h"

#include <unicode/uchar.h>

#include <array>

#include "base/utf8.h"

namespace rich {

// [SECTION] character classes

bool is_white_space(char32_t c) {
  // The Unicode White_Space property, complete.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  // ICU's Unicode letter and digit classes, the same on every system.
  return u_isalnum(static_cast<UChar32>(c)) != 0;
}

// [SECTION] whole-body forms

bool is_link_body(std::string_view body) {
  if (body.size() < 8 || !body.starts_with("https://")) return false;
  if (body.find("||") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < body.size();) {
    const Utf8Char c = utf8_decode(body, i);
    if (is_white_space(c.code)) return false;
    i += c.length;
  }
  return true;
}

bool is_code_block_body(std::string_view body) {
  // Seven bytes leave at least one between the fences. Without the minimum, a run of three to five
  // backticks would match both tests with overlapping fences.
  return body.size() >= 7 && body.starts_with("```") && body.ends_with("```");
}

std::string_view code_block_text(std::string_view body) {
  // The sizes are unsigned, so a shorter body would make size() - 6 wrap around. "```ab```" has 8
  // bytes and yields the 2 bytes from offset 3.
  if (body.size() < 6) return {};
  return body.substr(3, body.size() - 6);
}

bool is_large_emoji_body(std::string_view body) {
  static constexpr std::array<char32_t, 24> big = {
      0x2764,  0x2728,  0x2615,  0x2705,  0x1F44D, 0x1F525, 0x1F602, 0x1F389, 0x1F440, 0x1F680, 0x1F44F, 0x1F49C,
      0x1F60E, 0x1F4AF, 0x1F605, 0x1F914, 0x1F64C, 0x1F4AA, 0x1F3AE, 0x1F601, 0x1F622, 0x1F608, 0x1F44B, 0x1F91D};
  // Each code point in the table takes 3 or 4 bytes in UTF-8. An entry followed by a variation
  // selector is at least 6 bytes long and does not match.
  if (body.size() < 3 || body.size() > 4) return false;
  const Utf8Char c = utf8_decode(body, 0);
  if (!c.valid || c.length != body.size()) return false;
  for (char32_t e : big) {
    if (e == c.code) return true;
  }
  return false;
}

// The order sets the priority. An emote named by the message wins whether or not its texture is
// ready, and the text tests run only when neither kind of emote applies.
BodyForm choose_body_form(const BodyFormInputs& in) {
  if (in.body.empty()) return BodyForm::none;
  if (!in.emote.empty()) return in.emote_texture_ready ? BodyForm::message_emote : BodyForm::emote_fallback;
  if (in.space_emote_ready) return BodyForm::space_emote;
  if (is_link_body(in.body)) return BodyForm::link;
  if (is_code_block_body(in.body)) return BodyForm::code_block;
  if (is_large_emoji_body(in.body)) return BodyForm::large_emoji;
  return BodyForm::lines;
}

bool contains_spoiler(std::string_view body) { return body.find("||") != std::string_view::npos; }

// [SECTION] line form

namespace {

constexpr RunStyle base_style{};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Takes the line's style by value and changes only what the kind needs, so the rest carries over:
// strike inside a "# " heading stays bold at 21, while code there drops to 14.
RunStyle span_style(RunKind kind, RunStyle line) {
  switch (kind) {
    case RunKind::bold:
      line.family = Family::bold;
      line.ink = Ink::bright;
      break;
    case RunKind::underline:
      line.underline = true;
      break;
    case RunKind::strike:
      line.strike = true;
      break;
    case RunKind::spoiler:
    case RunKind::mention:
      line.fill = Fill::highlight;
      line.ink = Ink::accent;
      break;
    case RunKind::code:
      line.family = Family::monospace;
      line.size = 14.0f;
      line.fill = Fill::background;
      line.ink = Ink::code;
      break;
    case RunKind::italic:
      line.italic = true;
      break;
    default:
      break;
  }
  return line;
}

struct Span {
  RunKind kind = RunKind::plain;
  std::size_t begin = 0;        // first byte of the opening marker, in the line text
  std::size_t end = 0;          // one past the closing marker
  std::size_t inner_begin = 0;  // the span's own text
  std::size_t inner_end = 0;
};

// Tries to open a span at byte p of `text`; false when the character there
// starts none.
bool span_at(std::string_view text, std::size_t p, Span* out) {
  const char c = text[p];
  const std::string_view rest = text.substr(p);
  if (c == '*' || c == '_' || c == '~' || c == '|' || c == '`') {
    if (rest.size() >= 2) {
      static constexpr std::pair<std::string_view, RunKind> pairs[] = {
          {"**", RunKind::bold}, {"__", RunKind::underline}, {"~~", RunKind::strike}, {"||", RunKind::spoiler}};
      for (const auto& [marker, kind] : pairs) {
        if (!rest.starts_with(marker)) continue;
        // The search starts past the opening marker, and close > 2 refuses an empty span such as
        // "****". For "**hi**" close is 4, so the inner text is bytes 2 to 4 and the span ends at
        // 6.
        const std::size_t close = rest.find(marker, 2);
        if (close != std::string_view::npos && close > 2) {
          *out = {kind, p, p + close + 2, p + 2, p + close};
          return true;
        }
        break;
      }
    }
    // Also reached when a double marker found no partner. In "**a*" nothing opens at byte 0, but
    // at byte 1 "*a*" is italic, which leaves the first asterisk as plain text.
    if (c == '`' || c == '*') {
      const std::size_t close = rest.find(c, 1);
      if (close != std::string_view::npos && close > 1) {
        *out = {c == '`' ? RunKind::code : RunKind::italic, p, p + close + 1, p + 1, p + close};
        return true;
      }
    }
    return false;
  }
  if (c == '@') {
    if (p > 0) {
      // An '@' right after a letter or digit, as in a mail address, starts no mention. The whole
      // preceding character is decoded, so non-Latin letters count too.
      if (is_alphanumeric(utf8_decode_before(text, p).code)) return false;
    }
    std::size_t q = p + 1;
    while (q < text.size() && is_name_char(text[q])) ++q;
    const std::size_t length = q - p - 1;
    // A name over the limit is refused outright, not shortened. The inner range of a mention
    // includes the '@', so it is shown.
    if (length < 1 || length > max_mention_length) return false;
    *out = {RunKind::mention, p, q, p, q};
    return true;
  }
  return false;
}

void push(std::vector<Run>& runs, std::string text, RunStyle style, RunKind kind, std::size_t begin, std::size_t end) {
  runs.push_back(Run{std::move(text), style, kind, begin, end});
}

void layout_line(std::vector<Run>& runs, std::string_view line, std::size_t offset, bool revealed) {
  RunStyle style = base_style;
  std::size_t skip = 0;
  if (line.size() >= 2) {
    if (line.starts_with("> ")) {
      style.ink = Ink::dim;
      RunStyle bar = base_style;
      bar.size = 15.0f;
      bar.ink = Ink::accent;
      push(runs, "┃  ", bar, RunKind::quote_bar, offset, offset + 2);
      skip = 2;
    } else if (line.starts_with("# ")) {
      style.family = Family::bold;
      style.size = 21.0f;
      style.ink = Ink::bright;
      // The mark shows no text, but its run still accounts for the two source bytes.
      push(runs, "", style, RunKind::heading_mark, offset, offset + 2);
      skip = 2;
    } else if (line.starts_with("## ")) {
      style.family = Family::bold;
      style.size = 18.0f;
      style.ink = Ink::bright;
      push(runs, "", style, RunKind::heading_mark, offset, offset + 3);
      skip = 3;
    } else if (line.starts_with("- ")) {
      RunStyle dot = base_style;
      dot.size = 15.0f;
      dot.ink = Ink::accent;
      push(runs, "•  ", dot, RunKind::bullet, offset, offset + 2);
      skip = 2;
    }
  }
  const std::string_view text = line.substr(skip);
  // From here positions are relative to the text after the mark. For "- **hi**" starting at byte
  // 10, offset becomes 12 and the bold run covers bytes 12 to 18.
  offset += skip;

  std::size_t plain_from = 0;
  int spans = 0;
  // plain_from marks the start of text not yet put in a run. Once the span limit is reached the
  // scan stops, and the rest of the line becomes one plain run after the loop.
  for (std::size_t p = 0; p < text.size() && spans < max_spans_per_line;) {
    Span span;
    if (!span_at(text, p, &span)) {
      p += utf8_decode(text, p).length;
      continue;
    }
    if (span.begin > plain_from) {
      push(runs, std::string(text.substr(plain_from, span.begin - plain_from)), style, RunKind::plain,
           offset + plain_from, offset + span.begin);
    }
    std::string shown(text.substr(span.inner_begin, span.inner_end - span.inner_begin));
    // Only the shown text is replaced; the run's range still covers the real spoiler and its
    // markers.
    if (span.kind == RunKind::spoiler && !revealed) shown = std::string(hidden_spoiler_text);
    push(runs, std::move(shown), span_style(span.kind, style), span.kind, offset + span.begin, offset + span.end);
    ++spans;
    // Scanning resumes after the closing marker, so spans do not nest: markers inside a span are
    // shown as typed.
    p = plain_from = span.end;
  }
  if (plain_from < text.size()) {
    push(runs, std::string(text.substr(plain_from)), style, RunKind::plain, offset + plain_from, offset + text.size());
  }
}

}  // namespace

// Lines are handled one at a time, so no span crosses a newline. "a\nb" gives runs over bytes 0 to
// 1, 1 to 2 and 2 to 3. An empty line adds no run of its own, only the line break that ends it.
std::vector<Run> layout_lines(std::string_view body, bool spoilers_revealed) {
  std::vector<Run> runs;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = body.find('\n', start);
    const std::string_view line = body.substr(start, end == std::string_view::npos ? body.size() - start : end - start);
    layout_line(runs, line, start, spoilers_revealed);
    if (end == std::string_view::npos) break;
    push(runs, "\n", base_style, RunKind::line_break, end, end + 1);
    start = end + 1;
  }
  return runs;
}

}  // namespace rich
