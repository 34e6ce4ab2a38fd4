/*
 * Checks how a message body is cut into styled runs and how the form of a whole body is chosen.
 * Most line cases pass through describe, which writes the runs as one short string, so a table can
 * hold markup and result side by side. Other tests look at what that string leaves out: styles,
 * the limit on spans in a line, and the byte range each run covers in the body. The last test
 * feeds random bodies to the same layout and checks that those ranges join up without a gap.
 */
#include "chat/messages/rich_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace rich;

namespace {

// The switch has no default, so a compiler that checks enum switches can report a kind added
// later. The "?" is reached only by a value outside the listed kinds.
const char* kind_name(RunKind kind) {
  switch (kind) {
    case RunKind::plain:
      return "plain";
    case RunKind::line_break:
      return "br";
    case RunKind::quote_bar:
      return "quote";
    case RunKind::bullet:
      return "bullet";
    case RunKind::heading_mark:
      return "heading";
    case RunKind::bold:
      return "bold";
    case RunKind::underline:
      return "underline";
    case RunKind::strike:
      return "strike";
    case RunKind::spoiler:
      return "spoiler";
    case RunKind::code:
      return "code";
    case RunKind::italic:
      return "italic";
    case RunKind::mention:
      return "mention";
  }
  return "?";
}

// Plain runs read as their text, every other run as {kind:text}.
std::string describe(const std::vector<Run>& runs) {
  // Text is not escaped, so a body with braces of its own would be ambiguous; the bodies compared
  // through this helper have none.
  std::string out;
  for (const rich::Run& run : runs) {
    if (run.kind == RunKind::plain) {
      out += run.text;
    } else if (run.kind == RunKind::line_break) {
      out += "{br}";
    } else {
      out += "{";
      out += kind_name(run.kind);
      out += ":" + run.text + "}";
    }
  }
  return out;
}

struct LineCase {
  std::string body;
  std::string shown;
};

}  // namespace

TEST(RichTextLines, MarkupBecomesTheSpansTheReaderSees) {
  // A mention takes at most 24 characters after the @. With 25 the whole word stays text; it is
  // not cut to a shorter mention.
  const std::string name24(24, 'n'), name25(25, 'n');
  // An opening marker without its partner gives up one character and the scan goes on: in "**a*"
  // no second ** follows, so the first star is text and "*a*" becomes italic. In "*a **b** c*" a
  // star closes at the very next star, which gives three italic spans. A letter or digit before
  // the @ prevents a mention, so "@abc@def" has only one. Markers do not pair across a line break,
  // and line prefixes need their space.
  const std::vector<LineCase> cases = {
      {"**a**", "{bold:a}"},
      {"****", "****"},
      {"**a*", "*{italic:a}"},
      {"__u__", "{underline:u}"},
      {"~~s~~", "{strike:s}"},
      {"`c`", "{code:c}"},
      {"*i*", "{italic:i}"},
      {"``", "``"},
      {"_x_", "_x_"},
      {"~x~", "~x~"},
      {"|x|", "|x|"},
      {"||abc||", "{spoiler: Спойлер }"},
      // unbalanced markers stay text
      {"**bold", "**bold"},
      {"~~x", "~~x"},
      {"||x", "||x"},
      {"`x", "`x"},
      {"a ** b", "a ** b"},
      // no nesting: the first closing marker wins and the inside is not scanned again
      {"**a *b* c**", "{bold:a *b* c}"},
      {"__a**b__c**", "{underline:a**b}c**"},
      {"*a **b** c*", "{italic:a }{italic:b}{italic: c}"},
      {"`**x**`", "{code:**x**}"},
      {"x **a** y `b` z", "x {bold:a} y {code:b} z"},
      // the space after a span belongs to the text that follows it
      {"@boris тест", "{mention:@boris} тест"},
      {"*курсив* текст", "{italic:курсив} текст"},
      {"*курсив* `код()`", "{italic:курсив} {code:код()}"},
      {"@boris тест *курсив* текст", "{mention:@boris} тест {italic:курсив} текст"},
      // mentions
      {"@abc", "{mention:@abc}"},
      {"(@abc)", "({mention:@abc})"},
      {"@abc!", "{mention:@abc}!"},
      {"hi @a_1 there", "hi {mention:@a_1} there"},
      {"a@abc", "a@abc"},
      {"1@abc", "1@abc"},
      {"ж@abc", "ж@abc"},
      {"—@abc", "—{mention:@abc}"},
      {"@", "@"},
      {"@!", "@!"},
      {"@_", "{mention:@_}"},
      {"@" + name24, "{mention:@" + name24 + "}"},
      {"@" + name25, "@" + name25},
      {"**@abc**", "{bold:@abc}"},
      {"@abc@def", "{mention:@abc}@def"},
      // a spoiler inside a link is still a spoiler: such a body is no lone link
      {"https://a.example/||x||", "https://a.example/{spoiler: Спойлер }"},
      {"see https://a.example/**x**", "see https://a.example/{bold:x}"},
      // line prefixes
      {"> q", "{quote:┃  }q"},
      {"# h", "{heading:}h"},
      {"## h", "{heading:}h"},
      {"### h", "### h"},
      {"#h", "#h"},
      {"- x", "{bullet:•  }x"},
      {"-  x", "{bullet:•  } x"},
      {">", ">"},
      {"> ", "{quote:┃  }"},
      {"> **b**", "{quote:┃  }{bold:b}"},
      // lines
      {"a\nb", "a{br}b"},
      {"a\n", "a{br}"},
      {"a\n\nb", "a{br}{br}b"},
      {"**a\nb**", "**a{br}b**"},
      {"> a\n- b", "{quote:┃  }a{br}{bullet:•  }b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(layout_lines(c.body, false)), c.shown) << "body: " << c.body;
  }
}

TEST(RichTextLines, RevealedSpoilersShowTheirTextAndHiddenOnesSaySpoiler) {
  EXPECT_EQ(describe(layout_lines("a ||x|| b ||y||", false)), "a {spoiler: Спойлер } b {spoiler: Спойлер }");
  EXPECT_EQ(describe(layout_lines("a ||x|| b ||y||", true)), "a {spoiler:x} b {spoiler:y}");
  // contains_spoiler looks only for two bars in a row: "a||b" counts although it has no closing
  // marker and would be laid out as plain text.
  EXPECT_TRUE(contains_spoiler("a||b"));
  EXPECT_FALSE(contains_spoiler("a|b|"));
}

TEST(RichTextLines, SpansTakeTheirFormatOnTopOfTheLine) {
  const auto heading = layout_lines("# **b** `c` *i*", false);
  // The runs are the heading mark, bold, a space, code, a space and italic, so the spans sit at 1,
  // 3 and 5. The assert guards those indices.
  ASSERT_EQ(heading.size(), 6u);
  EXPECT_EQ(heading[1].style.family, Family::bold);
  EXPECT_EQ(heading[1].style.size, 21.0f);
  EXPECT_EQ(heading[1].style.ink, Ink::bright);
  // Code replaces the heading's family and size with its own, while the italic span below keeps
  // the heading's bold face and size 21.
  EXPECT_EQ(heading[3].style.family, Family::monospace);
  EXPECT_EQ(heading[3].style.size, 14.0f);
  EXPECT_EQ(heading[3].style.ink, Ink::code);
  EXPECT_EQ(heading[3].style.fill, Fill::background);
  EXPECT_TRUE(heading[5].style.italic);
  EXPECT_EQ(heading[5].style.family, Family::bold);
  EXPECT_EQ(heading[5].style.size, 21.0f);

  const auto sub = layout_lines("## x", false);
  EXPECT_EQ(sub.back().style.size, 18.0f);

  const auto quote = layout_lines("> a __u__", false);
  // The runs are the bar, the text "a " and the underlined span. The bar has its own size and ink,
  // and the underline is added without losing the dim ink of quoted text.
  ASSERT_EQ(quote.size(), 3u);
  EXPECT_EQ(quote[0].style.size, 15.0f);
  EXPECT_EQ(quote[0].style.ink, Ink::accent);
  EXPECT_EQ(quote[1].style.ink, Ink::dim);
  EXPECT_EQ(quote[1].style.size, 15.5f);
  EXPECT_TRUE(quote[2].style.underline);
  EXPECT_EQ(quote[2].style.ink, Ink::dim);

  const auto list = layout_lines("- a", false);
  // A bullet changes nothing about the text after it, which keeps the default style.
  EXPECT_EQ(list[1].style, RunStyle{});

  // Spaces are runs 1 and 3, so the spans are at 0, 2 and 4. The spoiler is hidden here, so its
  // style is that of the placeholder.
  const auto spoiler = layout_lines("||s|| @m ~~t~~", false);
  EXPECT_EQ(spoiler[0].style.fill, Fill::highlight);
  EXPECT_EQ(spoiler[0].style.ink, Ink::accent);
  EXPECT_EQ(spoiler[2].style.fill, Fill::highlight);
  EXPECT_EQ(spoiler[2].style.ink, Ink::accent);
  EXPECT_TRUE(spoiler[4].style.strike);
}

TEST(RichTextLines, ALineStopsMakingSpansAfter121) {
  std::string line;
  // Of 125 spans the first 121 become italic and the last 4 stay as typed: four times "*a*" is the
  // 12 characters expected in each tail.
  for (int i = 0; i < 125; ++i) line += "*a*";
  const std::string body = line + "\n" + line;
  const auto runs = layout_lines(body, false);
  int italics_first = 0, italics_second = 0;
  bool second = false;
  std::vector<std::string> tails;
  for (const rich::Run& run : runs) {
    // Runs after the break count for the second line, which must reach the full limit again: the
    // count starts anew on each line.
    if (run.kind == RunKind::line_break) second = true;
    if (run.kind == RunKind::italic) ++(second ? italics_second : italics_first);
    if (run.kind == RunKind::plain) tails.push_back(run.text);
  }
  EXPECT_EQ(italics_first, max_spans_per_line);
  EXPECT_EQ(italics_second, max_spans_per_line);
  // The spans touch each other, so the only plain text is what remains past the limit, joined into
  // one run per line.
  ASSERT_EQ(tails.size(), 2u);
  EXPECT_EQ(tails[0], "*a**a**a**a*");
  EXPECT_EQ(tails[1], "*a**a**a**a*");
}

TEST(RichTextBody, TheFirstWholeBodyFormThatAppliesWins) {
  struct Case {
    BodyFormInputs in;
    BodyForm form;
  };
  const std::vector<Case> cases = {
      {{"", "", false, false}, BodyForm::none},
      {{"", "wave", true, true}, BodyForm::none},
      {{":wave:", "wave", true, true}, BodyForm::message_emote},
      {{":wave:", "wave", false, true}, BodyForm::emote_fallback},
      {{":wave:", "", false, true}, BodyForm::space_emote},
      {{":wave:", "", false, false}, BodyForm::lines},
      {{"https://", "", false, false}, BodyForm::link},
      {{"https://a.example/x?y=1", "", false, false}, BodyForm::link},
      {{"https:/", "", false, false}, BodyForm::lines},
      {{"http://a.example", "", false, false}, BodyForm::lines},
      {{"https://a b", "", false, false}, BodyForm::lines},
      {{"https://a\xC2\xA0"
        "b",
        "", false, false},
       BodyForm::lines},
      {{"https://a\nb", "", false, false}, BodyForm::lines},
      {{"https://a/||b||", "", false, false}, BodyForm::lines},
      {{"https://a/жж", "", false, false}, BodyForm::link},
      {{"```a```", "", false, false}, BodyForm::code_block},
      {{"```\n```", "", false, false}, BodyForm::code_block},
      {{"``````", "", false, false}, BodyForm::lines},
      {{"```a``", "", false, false}, BodyForm::lines},
      {{"\xF0\x9F\x91\x8D", "", false, false}, BodyForm::large_emoji},    // thumbs up
      {{"\xE2\x9D\xA4", "", false, false}, BodyForm::large_emoji},        // heart
      {{"\xE2\x9D\xA4\xEF\xB8\x8F", "", false, false}, BodyForm::lines},  // heart + VS16
      {{"\xF0\x9F\x91\x8D\xF0\x9F\x91\x8D", "", false, false}, BodyForm::lines},
      {{"\xF0\x9F\x98\x80", "", false, false}, BodyForm::lines},  // grinning: not in the list
      {{"ab", "", false, false}, BodyForm::lines},
      {{"\xF0\x9F\x91", "", false, false}, BodyForm::lines},  // cut short
  };
  for (const auto& c : cases) {
    // An expectation and not an assert, so one wrong form does not hide the rest of the table.
    EXPECT_EQ(choose_body_form(c.in), c.form) << "body: " << c.in.body;
  }
}

TEST(RichTextBody, ACodeBlockKeepsEverythingBetweenItsFences) {
  // The word after the opening fence is kept as part of the text, and so are the spaces in the
  // next case.
  EXPECT_EQ(code_block_text("```demo\ncode```"), "demo\ncode");
  EXPECT_EQ(code_block_text("``` x ```"), " x ");
  // Seven backticks less three at each end leave one.
  EXPECT_EQ(code_block_text("```````"), "`");
}

TEST(RichTextLines, RandomBodiesNeverCrashAndLoseNoText) {
  // The fixed seed makes a failing round come back on the next run with the same standard library.
  std::mt19937 rng(20261226);
  // Mostly markers, so that they meet in odd ways, together with a byte that is never valid in
  // UTF-8 and the first two bytes of a three-byte character.
  const std::vector<std::string> pieces = {"*",  "**", "_", "__",   "~",        "~~",     "|",  "||",      "`",
                                           "@",  "a",  "Z", "9",    " ",        "\n",     "> ", "# ",      "## ",
                                           "- ", "ж",  "👍", "\xFF", "\xE2\x9D", "name_1", "(",  "https://"};
  for (int round = 0; round < 4000; ++round) {
    std::string body;
    // A count of 0 gives the empty body, where the runs may cover nothing at all.
    const int count = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < count; ++i)
      body += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    for (bool revealed : {false, true}) {
      const auto runs = layout_lines(body, revealed);
      // The byte offset where the next run has to begin. Equal to source_begin each time, and to
      // the body's size at the end, it shows that no byte is skipped or covered twice.
      std::size_t at = 0;
      for (const rich::Run& run : runs) {
        ASSERT_EQ(run.source_begin, at) << "gap or overlap in: " << body;
        // Checked before the subtraction below, which is unsigned and would wrap round for a
        // reversed range.
        ASSERT_GE(run.source_end, run.source_begin);
        const std::string_view source =
            std::string_view(body).substr(run.source_begin, run.source_end - run.source_begin);
        switch (run.kind) {
          case RunKind::plain:
          case RunKind::mention:
            ASSERT_EQ(run.text, source);
            break;
          case RunKind::line_break:
            ASSERT_EQ(source, "\n");
            break;
          case RunKind::bold:
          case RunKind::underline:
          case RunKind::strike:
            // Drops two marker bytes at each end: "**a**" has 5 bytes, and substr(2, 1) gives "a".
            ASSERT_EQ(run.text, source.substr(2, source.size() - 4));
            break;
          case RunKind::spoiler:
            // A hidden spoiler shows the placeholder, yet its source range still covers the
            // original text with its bars.
            ASSERT_EQ(run.text,
                      revealed ? std::string(source.substr(2, source.size() - 4)) : std::string(hidden_spoiler_text));
            break;
          case RunKind::code:
          case RunKind::italic:
            // These markers are one byte long, so "*i*" leaves substr(1, 1).
            ASSERT_EQ(run.text, source.substr(1, source.size() - 2));
            break;
          // Quote bars, bullets and heading marks show text that is not in the body ("> " is drawn
          // as a bar, a heading mark is empty), so only their ranges are checked.
          default:
            break;
        }
        at = run.source_end;
      }
      // Catches text lost after the last run, which the check at the start of each run cannot see.
      ASSERT_EQ(at, body.size()) << "text lost at the end of: " << body;
    }
  }
}
