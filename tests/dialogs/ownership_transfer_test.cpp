// Handing a space over: the login that has to be typed, and the request that
// waits for the confirmation.
#include "dialogs/ownership_transfer.h"

#include <gtest/gtest.h>

#include "dialogs/dialog_screen_test.h"
#include "state/dialog_state.h"

using nlohmann::json;

// White space is trimmed from both ends, Unicode kinds included, and the rest must equal the login
// with the same case and no inner spaces. The target must also be a positive id other than the
// user's own, and an empty login matches nothing.
TEST(TransferRule, OnlyTheExactLoginOfAnotherKnownMemberEnablesTheTransfer) {
  struct Case {
    const char* typed;
    const char* login;
    std::int64_t target;
    bool allowed;
  } cases[] = {
      {"boris", "boris", 7, true},
      {"  boris\t", "boris", 7, true},
      {"\u00A0boris\u3000", "boris", 7, true},  // Unicode white space around it
      {"Boris", "boris", 7, false},
      {"bo ris", "boris", 7, false},
      {"boris", "boris", 5, false},  // oneself
      {"boris", "boris", 0, false},  // nobody known
      {"boris", "boris", -3, false},
      {"", "", 7, false},  // a person without a login
      {"   ", "", 7, false},
  };
  // The last argument, 5, is the user's own id. That is why the row with target 5 is refused
  // although its login matches.
  for (const auto& c : cases)
    EXPECT_EQ(transfer_allowed(c.typed, c.login, c.target, 5), c.allowed) << '"' << c.typed << "\" " << c.target;
}

namespace {
class TransferDialog : public DialogScreenTest {
 protected:
  void SetUp() override {
    own_the_open_space();
    // The dialog is opened with an id alone, so the login to type has to be found among the
    // people. They must be in the model before it opens.
    app().server_state["people"] = json::array({{{"id", 5}, {"login", "alice"}}, {{"id", 7}, {"login", "boris"}}});
    app().model.rebuild(app().server_state);
    open_dialog(app(), "transfer", json{{"id", 7}});
  }
};
}  // namespace

TEST_F(TransferDialog, TheHintNamesTheLoginAndAWrongOneLeavesTheButtonDead) {
  ui_.frame([&] { draw(); });
  EXPECT_TRUE(ui_.find_text_containing("@boris получит все права"));
  // The first text is the login field. The button is still drawn with a wrong login, but clicking
  // it neither changes the dialog nor sends a request.
  app().dialog_texts[0] = "BORIS";
  click("Передать сервер");
  EXPECT_EQ(app().dialog_kind, "transfer");
  EXPECT_TRUE(t_.sent().empty());
}

TEST_F(TransferDialog, TheTrimmedLoginGoesOutOnlyAfterTheConfirmation) {
  app().dialog_texts[0] = "  boris ";
  click("Передать сервер");
  ASSERT_EQ(app().dialog_kind, "confirm");
  // The trimmed login goes into the request, not the text as typed. It is held under "cmd" until
  // the user confirms.
  EXPECT_EQ(app().dialog_data["cmd"], (json{{"t", "transfer"}, {"space", 1}, {"user", 7}, {"login", "boris"}}));
  EXPECT_EQ(app().dialog_data["what"], TRANSFER_QUESTION);
  EXPECT_TRUE(t_.sent().empty());
  close_dialog(app());
  EXPECT_TRUE(t_.sent().empty()) << "closing the confirmation sends nothing";
}
