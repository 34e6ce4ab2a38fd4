// The composer's send checks, row count, geometry and requests.
#include <gtest/gtest.h>

#include <string>

#include "chat/composer/composer_draft.h"

using nlohmann::json;

namespace {
// Counts whole pieces, not bytes: repeat("ж", 8000) is 8000 characters but 16000 bytes of UTF-8,
// which is what lets the cases tell a character limit from a byte limit.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}
}  // namespace

TEST(ComposerDraft, SendChecksTakeOneToEightThousandCharactersThatAreNotAllWhiteSpace) {
  struct Case {
    const char* what;
    std::string draft;
    DraftCheck expected;
  };
  // The limit counts code points. A fox emoji takes four bytes in UTF-8 and two units in UTF-16,
  // yet 8000 of them still pass. The last case fixes the order of the checks: length is judged
  // before blankness.
  const Case cases[] = {
      {"empty", "", DraftCheck::blank},
      {"spaces and line breaks", "  \n\t \r\n ", DraftCheck::blank},
      {"no-break and ideographic spaces", "\u00A0\u3000\u2009", DraftCheck::blank},
      {"one letter", "я", DraftCheck::send},
      {"surrounding spaces are kept", "  привет  ", DraftCheck::send},
      {"8000 Cyrillic letters", repeat("ж", 8000), DraftCheck::send},
      {"8001 Cyrillic letters", repeat("ж", 8001), DraftCheck::too_long},
      {"8000 ASCII letters", repeat("a", 8000), DraftCheck::send},
      {"8001 ASCII letters", repeat("a", 8001), DraftCheck::too_long},
      {"8000 emoji above U+FFFF", repeat("🦊", 8000), DraftCheck::send},
      {"8001 spaces are too long before they are blank", repeat(" ", 8001), DraftCheck::too_long},
  };
  for (const Case& c : cases) EXPECT_EQ(check_draft(c.draft), c.expected) << c.what;
}

TEST(ComposerDraft, RowsGrowWithTheTextUpToFive) {
  struct Case {
    std::string draft;
    int cpl;
    int rows;
  };
  // The cases agree with characters / cpl + 1, rounded down for each line, summed and capped at
  // five. So 23 letters at 24 per line give 1 row, 24 already give 2, and 48 letters with a final
  // line break give 3 + 1 = 4. A \r\n pair counts as one break.
  const Case cases[] = {
      {"", 24, 1},
      {"short", 24, 1},
      {repeat("a", 23), 24, 1},
      {repeat("a", 24), 24, 2},
      {repeat("ы", 48), 24, 3},
      {repeat("ы", 48) + "\n", 24, 4},
      {"a\nb", 24, 2},
      {"a\r\nb", 24, 2},
      {"a\n\n", 24, 3},
      {"\n", 24, 2},
      {repeat("a\n", 10), 24, 5},
      {repeat("a", 8000), 24, 5},
      {"abc", 1, 4},
  };
  // Printing the size keeps a failure of the 8000-letter case readable.
  for (const Case& c : cases) EXPECT_EQ(draft_rows(c.draft, c.cpl), c.rows) << c.draft.size() << " bytes";
}

TEST(ComposerDraft, NarrowBoxesHideTwoButtonsAndGiveTheEditorTheirRoom) {
  // W = 494 gives N = 460: still wide.
  const ComposerGeometry wide = composer_geometry(326, 326 + 494, 842, "");
  // The box is 34 narrower than the view: 494 - 34 = 460 is the smallest wide box, and the next
  // case, 459, is narrow.
  EXPECT_FLOAT_EQ(wide.width, 460);
  EXPECT_FALSE(wide.narrow);
  EXPECT_FLOAT_EQ(wide.editor_width, 460 - 219);
  const ComposerGeometry narrow = composer_geometry(326, 326 + 493, 842, "");
  EXPECT_TRUE(narrow.narrow);
  // In a narrow box the editor gains 79 on top of the usual width - 219.
  EXPECT_FLOAT_EQ(narrow.editor_width - (narrow.width - 219), 79);

  const ComposerGeometry g = composer_geometry(0, 434, 800, repeat("ы", 48));
  EXPECT_FLOAT_EQ(g.width, 400);
  EXPECT_EQ(g.chars_per_line, 24);
  // 48 letters at 24 per line give 48 / 24 + 1 = 3 rows. One row is 54 high and each further row
  // adds 21, so 54 + 2 × 21 = 96; nine line breaks hit the cap of five rows, 54 + 4 × 21 = 138.
  EXPECT_EQ(g.rows, 3);
  EXPECT_FLOAT_EQ(g.height, 96);
  EXPECT_FLOAT_EQ(g.y0, 800 - 96 - 20);
  EXPECT_FLOAT_EQ(composer_geometry(0, 434, 800, repeat("x\n", 9)).height, 138);
}

TEST(ComposerDraft, ASentDraftBecomesSendOrEditWithTheThreadOrReplyTarget) {
  // The thread root wins over the reply target, and a target whose id is not a number counts as no
  // target, giving 0.
  EXPECT_EQ(composer_reply_id(0, nullptr), 0);
  EXPECT_EQ(composer_reply_id(0, json{{"id", 77}}), 77);
  EXPECT_EQ(composer_reply_id(900, json{{"id", 77}}), 900) << "a thread answers its root";
  EXPECT_EQ(composer_reply_id(0, json{{"id", "77"}}), 0);

  // The last argument picks the type: 0 makes a new message, any other id here an edit. The body
  // keeps its outer spaces, and an edit still carries its reply id.
  EXPECT_EQ(composer_request(10, " hi ", 0, 0),
            json({{"t", "send"}, {"room", 10}, {"body", " hi "}, {"reply", 0}, {"id", 0}}));
  EXPECT_EQ(composer_request(10, "fixed", 3, 55),
            json({{"t", "edit"}, {"room", 10}, {"body", "fixed"}, {"reply", 3}, {"id", 55}}));
}

TEST(ComposerDraft, TheReplyBarNamesTheAuthorAndHidesSpoilers) {
  // A non-zero edit id decides the text, even without a reply target.
  EXPECT_EQ(reply_bar_text(nullptr, 9), "Редактирование сообщения");
  // Cuts count characters, not bytes: the author is cut after 12, the quoted body after 24 and,
  // below, the room name in the hint after 20, each followed by an ellipsis. A space at the cut
  // stays, as in "пять …".
  EXPECT_EQ(reply_bar_text(json{{"author", "Константин Константинопольский"}, {"body", "коротко"}}, 0),
            "В ответ Константин К… · коротко");
  EXPECT_EQ(reply_bar_text(json{{"author", "Оля"}, {"body", "смотри ||тайна||"}}, 0), "В ответ Оля · [Спойлер]");
  EXPECT_EQ(reply_bar_text(json{{"author", "Оля"}, {"body", "раз два три четыре пять шесть"}}, 0),
            "В ответ Оля · раз два три четыре пять …");
  EXPECT_EQ(editor_hint("#очень-длинное-название-канала", false), "Написать в #очень-длинное-назва…");
  EXPECT_EQ(editor_hint("#общий", true), "Сообщение…");
}
