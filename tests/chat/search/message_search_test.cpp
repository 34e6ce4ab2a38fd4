/*
 * Runs the search dialog, the result card and the quick switcher on an app from build_app whose
 * network is a plain channel. Tests open a dialog, then feed answers through handle_server_event
 * or draw and click in headless frames. Outcomes are read from the app's fields, the drawn texts,
 * the settings file and the requests waiting in the channel. Draining the channel empties it, so
 * each check sees just what was queued since the previous drain.
 */
#include <gtest/gtest.h>

#include "state/app_state.h"
#include "app/dispatcher.h"
#include "state/settings.h"
#include "ui/fonts.h"
#include "app/temp_app_data.h"
#include "chat/search/message_search.h"
#include "chat/search/quick_switcher.h"
#include "dialogs/dialog_layer.h"
#include "chat/search/search_result_card.h"
#include "ui/headless_frame.h"
#include "state/fake_controls.h"

using nlohmann::json;

namespace {
struct SearchFixture : ::testing::Test {
  // Members are destroyed in reverse order, so the app goes first, while the channel end, the
  // frame and the temporary data it may use still exist.
  TempAppData data;
  HeadlessFrame ui;
  CommandReceiver sent;
  std::unique_ptr<AppState> app;

  void SetUp() override {
    BuildContext context;
    install_fake_controls(context.controls);
    context.install_fonts = false;
    // The app keeps the sending end of the channel and the fixture the receiving end, so a command
    // sent by the app waits in `sent` until a test reads it.
    context.start_network = [this](UiEventSink, SharedVoiceEngine) {
      auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
      sent = std::move(rx);
      return tx;
    };
    app = build_app(std::move(context));
    app->own_uid = 7;
    app->is_online = true;
    // Room 11 is unread (latest 8, seen 2) and room 10 is read (3 and 3), which decides the
    // switcher's order below. User 99 is blocked, and the own user is 7.
    app->server_state = json::parse(R"({"t":"state",
      "spaces":[{"id":1,"name":"Студия","other":0}],
      "rooms":[{"id":10,"gid":1,"name":"general","latest":3,"seen":3},
               {"id":11,"gid":1,"name":"новости","latest":8,"seen":2}],
      "people":[{"id":7,"name":"Я","login":"me"}], "blocked":[99]})");
    // The model is derived from server_state, so it has to be rebuilt after the state is assigned.
    app->model.rebuild(app->server_state);
    app->current_space = 1;
    app->current_room = 10;
  }

  // Takes commands until none is waiting. Commands that are not JSON are dropped without a trace,
  // and a second call returns only what came later.
  std::vector<json> requests() {
    std::vector<json> out;
    while (auto c = sent.try_recv())
      if (auto* j = std::get_if<json>(&*c)) out.push_back(*j);
    return out;
  }
  // Builds one page of search results. The query and `before` echo the request, and the app
  // matches a page to its current search by them.
  static json found(const char* query, std::int64_t before, json list, bool all = false) {
    return {{"t", "found"}, {"room", 10}, {"all", all}, {"query", query}, {"before", before}, {"list", list}};
  }
  // The default author 5 is neither the own user nor the blocked one, so such a result is shown if
  // its room is known.
  static json result(std::int64_t id, std::int64_t rid, std::int64_t uid = 5) {
    return {{"id", id}, {"rid", rid}, {"uid", uid}, {"author", "Анна"}, {"at", 1700000000}, {"body", "привет"}};
  }
};
}  // namespace

TEST_F(SearchFixture, ALatePageForAnOlderQueryIsDropped) {
  open_dialog(*app, "find", json::object());
  // The request below carries the query without these outer spaces.
  app->dialog_texts[0] = "  старое ";
  search_messages(*app, 0);
  app->dialog_texts[0] = "новое";
  search_messages(*app, 0);
  auto sent_now = requests();
  ASSERT_EQ(sent_now.size(), 2u);
  EXPECT_EQ(sent_now[0], json::parse(R"({"t":"find_posts","room":10,"all":false,"query":"старое","before":0})"));

  // The first query's page arrives after the second search has begun. Its query no longer matches,
  // so the list stays null rather than empty.
  handle_server_event(*app, found("старое", 0, json::array({result(1, 10)})));
  EXPECT_TRUE(app->dialog_data["list"].is_null());
  handle_server_event(*app, found("новое", 0, json::array({result(2, 10)})));
  ASSERT_EQ(app->dialog_data["list"].size(), 1u);
  // A continuation that does not follow the last shown result is stale too.
  handle_server_event(*app, found("новое", 77, json::array({result(3, 10)})));
  EXPECT_EQ(app->dialog_data["list"].size(), 1u);
  // The last result shown has id 2, so a page with before 2 continues the list and is appended,
  // while the one with 77 was dropped.
  handle_server_event(*app, found("новое", 2, json::array({result(4, 11)})));
  EXPECT_EQ(app->dialog_data["list"].size(), 2u);
}

TEST_F(SearchFixture, ResultsHideWhileTheQueryIsEditedAndSkipBlockedOrUnseenRooms) {
  open_dialog(*app, "find", json::object());
  app->dialog_texts[0] = "привет";
  search_messages(*app, 0);
  // Result 1 qualifies, result 2 is by blocked user 99, and result 3 is in room 55, which the
  // state does not have.
  handle_server_event(*app, found("привет", 0, json::array({result(1, 10), result(2, 10, 99), result(3, 55)})));
  ui.frame([&] { draw_message_search(*app, 520); });
  EXPECT_TRUE(ui.drew_text("Анна"));
  int cards = 0;
  for (const auto& t : ui.texts()) cards += t.text == "Анна";
  EXPECT_EQ(cards, 1);  // blocked author and a room the user cannot see are left out

  app->dialog_texts[0] = "привет!";
  app->dialog_data["request"] = nullptr;  // what an edit of the field does
  ui.frame([&] { draw_message_search(*app, 520); });
  EXPECT_FALSE(ui.drew_text("Анна"));
}

TEST_F(SearchFixture, JumpToMessageOpensTheRoomAndLocatesIt) {
  open_dialog(*app, "find", json::object());
  // Discards whatever opening the dialog queued, so the requests read at the end come from the
  // click.
  requests();
  json room = {{"id", 11}, {"gid", 1}, {"name", "новости"}};
  // The card at the top-left corner: its jump button is the 29 px square at the right of the header.
  auto draw = [&] {
    // The jump closes the dialog, and this test keeps the card from being drawn in frames after
    // that.
    if (app->dialog_kind == "find") draw_search_result_card(400, result(42, 11), room, *app, 11);
  };
  ui.frame(draw);
  // On a card 400 wide the button's middle is at x = 400 - 10 - 14 = 376 and y = 10 + 14 = 24.
  ui.click_at({400 - 10 - 14, 10 + 14}, draw);
  EXPECT_EQ(app->dialog_kind, "");
  EXPECT_EQ(app->current_room, 11);
  auto out = requests();
  ASSERT_FALSE(out.empty());
  // Only the last request is compared, which leaves room for others queued while the room opens.
  EXPECT_EQ(out.back(), json::parse(R"({"t":"locate","room":11,"id":42})"));
}

TEST_F(SearchFixture, CardPreviewHidesSpoilersAndFallsBackToTheFileName) {
  // One spoiler replaces the whole preview, so the harmless "a" and "c" around it disappear too.
  EXPECT_EQ(search_result_preview(json{{"body", "a ||b|| c"}}), "[Спойлер]");
  EXPECT_EQ(search_result_preview(json{{"body", ""}, {"filename", "отчёт.pdf"}}), "отчёт.pdf");
  // The ellipsis comes on top of the limit here: 300 letters become 240 plus the sign, 241
  // characters in all.
  EXPECT_EQ(search_result_preview(json{{"body", std::string(300, 'x')}}), std::string(240, 'x') + "…");
}

TEST_F(SearchFixture, EnterInTheSwitcherOpensTheFirstEntryAndTheStarIsSaved) {
  open_dialog(*app, "quick", json::object());
  ui.frame([&] { draw_quick_switcher(*app, 520); });
  EXPECT_TRUE(ui.drew_text("# новости"));             // unread first
  ui.frame([&] { draw_quick_switcher(*app, 520); });  // the field takes the focus
  // The key is pressed before one frame and released before the next, so the switcher sees a
  // complete press.
  ui.key(ImGuiKey_Enter, true);
  ui.frame([&] { draw_quick_switcher(*app, 520); });
  ui.key(ImGuiKey_Enter, false);
  ui.frame([&] {
    if (app->dialog_kind == "quick") draw_quick_switcher(*app, 520);
  });
  EXPECT_EQ(app->current_room, 11);
  EXPECT_EQ(app->dialog_kind, "");

  // The star beside the first row marks it and the settings file keeps it.
  open_dialog(*app, "quick", json::object());
  auto draw = [&] {
    if (app->dialog_kind == "quick") draw_quick_switcher(*app, 520);
  };
  ui.frame(draw);
  const DrawnText* first = ui.find_text("# новости");
  ASSERT_NE(first, nullptr);
  float centre = first->pos.y + 9 + measure_text(FontFamily::bold, 15.0f, "# новости").y / 2;
  // The star is in the rightmost 44 px of the 520 px wide dialog, so its middle is at x = 520 - 44
  // + 22 = 498. The height comes from the label found before the click.
  ui.click_at({520 - 44 + 22, centre + 1.5f}, draw);
  // A favourite is keyed by own user and room, here 7 and 11. Reading the file back proves that
  // the click also saved it.
  EXPECT_EQ(app->settings["favorites"]["7-11"], true);
  EXPECT_EQ(read_settings_file(settings_path())["favorites"]["7-11"], true);

  // Room 999 is not in the state, so the user gets a notice instead of a jump.
  open_room_at_message(*app, 999, 0);
  EXPECT_TRUE(app->notice && app->notice->text == "Канал недоступен");
}
