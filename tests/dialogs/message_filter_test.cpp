// The message filter and the audit log: labels, the log's lines, the phrase
// limit and the request the filter saves.
#include "dialogs/message_filter.h"

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "base/scoped_time_zone.h"
#include "dialogs/dialog_layer.h"
#include "dialogs/dialog_screen_test.h"
#include "state/dialog_state.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

using nlohmann::json;

// The lookup is exact and case-sensitive, and a code without a label comes back unchanged, so an
// action the client does not know still shows something in the log.
TEST(AuditLog, ActionsGetTheirLabelsAndUnknownCodesStayAsTheyAre) {
  struct Case {
    const char* code;
    const char* label;
  } cases[] = {{"ban", "Блокировка"},
               {"filtered", "Отфильтровано"},
               {"bot_rotate", "Смена токена"},
               {"profile_reset", "Сброс профиля"},
               {"purge", "purge"},
               {"", ""},
               {"BAN", "BAN"}};
  for (const auto& c : cases) EXPECT_EQ(audit_action_label(c.code), c.label) << c.code;
}

TEST(AuditLog, TheBylineHasTwoSpacesBeforeTheHourAndFourBeforeTheLogin) {
  ScopedTimeZone utc("UTC");
  EXPECT_EQ(audit_entry_byline({{"at", 1781552400}, {"login", "alice"}}), "15.06  19:40    @alice");
  // A missing login leaves the bare "@" instead of dropping that part of the line.
  EXPECT_EQ(audit_entry_byline({{"at", 1781552400}}), "15.06  19:40    @");
}

TEST(MessageFilter, ThePhraseLimitCountsCharactersNotBytes) {
  // One character over the limit of 1960.
  const std::string ascii(1961, 'a');
  EXPECT_EQ(limit_filter_terms(ascii).size(), 1960u);
  std::string cyrillic;
  for (int i = 0; i < 1961; ++i) cyrillic += "ж";
  // The 1961 letters take 3922 bytes and are cut to 3920. A limit counted in bytes would have
  // stopped after 980 letters.
  EXPECT_EQ(limit_filter_terms(cyrillic).size(), 1960u * 2) << "two bytes a character";
  // substr counts bytes, so this is ten whole letters, well under the limit and returned as they
  // are.
  EXPECT_EQ(limit_filter_terms(cyrillic.substr(0, 20)), cyrillic.substr(0, 20));
}

namespace {
class FilterDialogs : public DialogScreenTest {
 protected:
  void SetUp() override { own_the_open_space(); }
};
}  // namespace

TEST_F(FilterDialogs, AnUntouchedFilterIsSavedWithExactlyWhatItOpenedWith) {
  // The phrases arrive under "topic" but leave under "terms", one phrase a line. The switches and
  // the mention count keep their names, and false and 0 are sent too, not left out.
  open_dialog(app(), "automod", json{{"topic", "спам\nреклама"}, {"links", false}, {"repeat", false}, {"mentions", 0}});
  click("Сохранить фильтр");
  EXPECT_EQ(app().dialog_kind, "");
  EXPECT_EQ(t_.sent(), (std::vector<json>{{{"t", "automod"},
                                           {"space", 1},
                                           {"terms", "спам\nреклама"},
                                           {"links", false},
                                           {"repeat", false},
                                           {"mentions", 0}}}));
}

TEST_F(FilterDialogs, TheLogListsEntriesInTheOrderReceivedOrSaysItIsEmpty) {
  // An empty list brings up the placeholder, which has to vanish once there are entries.
  open_dialog(app(), "audit", json{{"t", "audit"}, {"space", 1}, {"list", json::array()}});
  ui_.frame([&] { draw(); });
  EXPECT_TRUE(ui_.drew_text("Пока нет записей"));
  // Neither entry has a time and the second has no login, so the log must cope with missing
  // fields.
  open_dialog(app(), "audit",
              json{{"list", json::array({{{"event", "filtered"}, {"login", "boris"}, {"detail", "фраза «спам»"}},
                                         {{"event", "purge"}, {"detail", "%s%n"}}})}});
  ui_.frame([&] { draw(); });
  // Both pointers come from the same frame; drawing another one would free the texts they point
  // to.
  const DrawnText* first = ui_.find_text("Отфильтровано");
  const DrawnText* second = ui_.find_text("purge");
  ASSERT_TRUE(first && second);
  EXPECT_LT(first->pos.y, second->pos.y);
  EXPECT_TRUE(ui_.drew_text("фраза «спам»"));
  // Passed as a format string, this detail would be read as conversions for arguments that do not
  // exist, so it has to reach the toolkit as plain text.
  EXPECT_TRUE(ui_.drew_text("%s%n")) << "the service's text is drawn as text";
  EXPECT_FALSE(ui_.drew_text("Пока нет записей"));
}
