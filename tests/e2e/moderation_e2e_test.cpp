// Two real clients side by side on one private X display, alice (the owner
// of the club) and boris, both in "#новости": alice takes the send right
// from everybody there and gives it back, sets the message filter, reads the
// audit log; in other runs she kicks boris through his card and the
// confirmation, and hands him the club, which turns the danger rows of both
// settings pages round.
#include "client_on_desktop.h"
#include "service_model.h"

namespace e2e {
namespace {

// Both homes start with these settings, so both clients open room 11, the number the override test
// expects in the request.
constexpr const char* IN_NEWS_ROOM = R"({"space": 1, "room": 11})";
// Text is matched as a blend from fill to ink, so these have to be the colours on the screen: this
// one unpacks to (219, 220, 232).
constexpr Rgb NORMAL = rgb_of(0xDBDCE8);
constexpr Rgb CONFIRM_FILL = rgb_of(0xB1445D);
// The transfer button has this fill only while it accepts the typed login, so finding its label on
// this colour also tells that it is lit.
constexpr Rgb TRANSFER_FILL = rgb_of(0x753445);
constexpr Rgb DANGER = rgb_of(0xFF7988);
// The room header's settings button and the side bar's server header in a narrow window.
constexpr int ROOM_SETTINGS_X = 672, ROOM_SETTINGS_Y = 31;
// Positions inside a client's window; px and py turn them into screen positions for the window in
// question.
constexpr int SERVER_HEADER_X = 160, SERVER_HEADER_Y = 30;
// The first server on the rail.
constexpr int FIRST_SPACE_X = 38, FIRST_SPACE_Y = 11 + 50 + 6 + 6 + 6 + 25;
// Dialogs and the server settings page, centred in the narrow window.
constexpr int DIALOG_LEFT = (NARROW_W - 468) / 2, DIALOG_RIGHT = DIALOG_LEFT + 468;
// The page is wider than a dialog, so text searches pick one of the two column ranges; both share
// the vertical range below.
constexpr int PAGE_LEFT = (NARROW_W - 860) / 2, PAGE_RIGHT = PAGE_LEFT + 860;
constexpr int DIALOG_TOP = 30, DIALOG_BOTTOM = WINDOW_H - 30;
// Contains the filtered phrase "спам" without being equal to it, so the refusal test also covers a
// match inside a longer message.
constexpr const char* SPAM = "это спам";

// Drives the settings dialogs by what is visible: a helper waits for the client's dialog event,
// finds a label by its glyphs and clicks it. Helpers that use ASSERT return void, and a failure
// there only leaves the helper, so callers wrap them in ASSERT_NO_FATAL_FAILURE. Searches take
// window coordinates, while the matches they return are in screen coordinates.
class ModerationOnDesktop : public SideBySideClients {
 protected:
  void start_both() {
    start_service();
    // The home there so far is replaced by one that carries the room settings, before any client
    // starts on it.
    std::filesystem::remove_all(home);
    home = make_home("alice", IN_NEWS_ROOM);
    second_home = make_home("boris", IN_NEWS_ROOM);
    ASSERT_NO_FATAL_FAILURE(
        sign_in_to_room(client, home, client_env(home), "", LOGIN, PASSWORD, 0, "moderation", left_window, left));
    // Boris's sign-in is handed alice's window, so hers has to come first.
    ASSERT_NO_FATAL_FAILURE(sign_in_to_room(second, second_home, client_env(second_home), left_window, "boris",
                                            "boris-pass-2", RIGHT_X, "moderation", right_window, right));
  }

  // Waits for a text of the open dialog (or page) and clicks its middle.
  bool click_text(const std::string& shot_name, const WindowGeometry& w, FontFamily family, float size,
                  const std::string& text, Rgb ink, Rgb fill, bool page = false) {
    // The text is searched for until it shows, so a dialog that is still being drawn only delays
    // the click.
    const auto found = wait_for_text(shot_name, w, page ? PAGE_LEFT : DIALOG_LEFT, DIALOG_TOP,
                                     page ? PAGE_RIGHT : DIALOG_RIGHT, DIALOG_BOTTOM, family, size, text, ink, fill);
    // Nothing is clicked when the text never shows; callers assert on the result.
    if (!found) return false;
    // The match gives only the top-left corner, so the same mask is rendered again for its size:
    // found at x = 300 with a 44 pixel mask, the click goes to 322.
    const TextMask mask = render_text_mask(family, size, text);
    point_and_click(found->x + mask.width / 2, found->y + mask.height / 2);
    return true;
  }
  // Looks only in the strip where the composer otherwise sits. The override test uses it both
  // ways, for the lock and for its end.
  bool shows_read_only(const Screenshot& s, const WindowGeometry& w) const {
    return good(find_in(s, w, 320, WINDOW_H - 90, NARROW_W, WINDOW_H - 5, FontFamily::bold, 14,
                        "Этот канал доступен только для чтения", MUTED, theme_rgb(ThemeRole::hover)));
  }
  // Alice's way to the overrides of the open room.
  void open_room_rules(const std::string& step) {
    // Goes through the room settings dialog and waits for each dialog's event before looking for
    // text in it. Needs alice's window to show the room header, with nothing open over it.
    activate(left_window, home);
    point_and_click(px(left, ROOM_SETTINGS_X), py(left, ROOM_SETTINGS_Y));
    ASSERT_TRUE(wait_for_event("dialog", "rename", 10s, home)) << "the room settings did not open";
    ASSERT_TRUE(click_text("moderation-" + step + "-settings", left, FontFamily::bold, 14, "Права ролей и участников",
                           BRIGHT, theme_rgb(ThemeRole::surface)));
    ASSERT_TRUE(wait_for_event("dialog", "rules", 10s, home)) << "the room's access list did not open";
  }
  // The server settings page of the client in `w`.
  void open_server_page(const std::string& window_id, const std::filesystem::path& dir, const WindowGeometry& w) {
    // Serves both clients: `dir` has to be the home of the client in `window_id`, because the
    // dialog event is looked up there.
    activate(window_id, dir);
    point_and_click(px(w, SERVER_HEADER_X), py(w, SERVER_HEADER_Y));
    ASSERT_TRUE(wait_for_event("dialog", "space", 10s, dir)) << "the server settings did not open";
  }
  // A row of alice's open settings page.
  bool click_page_row(const std::string& step, const std::string& row) {
    // Expects the settings page to be open already; the last argument widens the search to the
    // page's columns.
    return click_text("moderation-" + step + "-page", left, FontFamily::regular, 14, row, NORMAL,
                      theme_rgb(ThemeRole::panel), true);
  }
  // Alice's server settings page, then one of its rows.
  void open_server_row(const std::string& step, const std::string& row) {
    // Leaves the row's own dialog to the caller, who waits for its event.
    ASSERT_NO_FATAL_FAILURE(open_server_page(left_window, home, left));
    ASSERT_TRUE(click_page_row(step, row));
  }
  // The danger row of the open settings page (in its left column) reads
  // `title`, and clearly not `other`, which shares its last word and its place.
  bool shows_danger_row(const Screenshot& s, const WindowGeometry& w, const std::string& title,
                        const std::string& other) const {
    // Both titles end in "сервер", so a good fit alone could come from the wrong one. The rival is
    // therefore scored at the same place and has to be clearly worse.
    const Rgb canvas = theme_rgb(ThemeRole::canvas);
    const TextMatch shown = find_in(s, w, PAGE_LEFT, DIALOG_TOP + 200, PAGE_LEFT + 320, DIALOG_BOTTOM,
                                    FontFamily::regular, 14, title, DANGER, canvas);
    if (!good(shown)) return false;
    const TextMask rival = render_text_mask(FontFamily::regular, 14, other);
    // Three pixels each way let the rival find its own best alignment without reaching another
    // row.
    const TextMatch rival_fit =
        find_text_in(s, rival, shown.x - 3, shown.y - 3, shown.x + 3, shown.y + 3, DANGER, canvas);
    // With an error of 5 for the title, the rival needs more than 9. A rival whose box leaves the
    // screenshot keeps the initial 1e9 and counts as worse.
    return rival_fit.error > shown.error + 4;
  }
  // From alice's open settings page, her card of boris with its management buttons brought up.
  void open_boris_card(const std::string& step) {
    // Starts from the open settings page and passes through the member list. On return the card is
    // scrolled, so callers have to look its buttons up afresh.
    ASSERT_TRUE(click_page_row(step, "Участники"));
    ASSERT_TRUE(wait_for_event("dialog", "members", 10s, home));
    ASSERT_TRUE(click_text("moderation-" + step + "-members", left, FontFamily::bold, 15, "Борис Петров", BRIGHT,
                           theme_rgb(ThemeRole::canvas)));
    ASSERT_TRUE(wait_for_event("dialog", "user", 10s, home)) << "boris's card did not open";
    // The management buttons run past the window's height: the wheel brings them up.
    display.xdotool({"mousemove", std::to_string(px(left, NARROW_W / 2)), std::to_string(py(left, 400))});
    // One more pixel makes a real pointer motion even when the pointer already stood at the
    // target, so the wheel turns over the card.
    display.xdotool({"mousemove_relative", "1", "0"});
    for (int notch = 0; notch < 8; ++notch) {
      // Button 5 is one wheel notch down in X; the pauses spread the eight notches over about half
      // a second.
      display.xdotool({"click", "5"});
      std::this_thread::sleep_for(60ms);
    }
  }
};

}  // namespace

// Follows the right through both clients and the service: alice saves a denial, boris's composer
// turns read-only, and her reset brings it back. The request counts are cumulative, hence 1 for
// the save and 2 for the reset.
TEST_F(ModerationOnDesktop, AnOverrideForEverybodyLocksTheOthersComposerUntilItsReset) {
  ASSERT_NO_FATAL_FAILURE(start_both());
  const Rgb canvas = theme_rgb(ThemeRole::canvas), surface = theme_rgb(ThemeRole::surface),
            strong = theme_rgb(ThemeRole::accent_strong);

  // Everybody loses "Отправка сообщений" in #новости; boris's composer locks.
  ASSERT_NO_FATAL_FAILURE(open_room_rules("01"));
  ASSERT_TRUE(click_text("moderation-02-rules", left, FontFamily::bold, 14, "Все участники", BRIGHT, surface));
  ASSERT_TRUE(wait_for_event("dialog", "rule", 10s, home));
  // The row is located first, because its height on the screen decides where its switch is
  // searched for.
  const auto send_row = wait_for_text("moderation-03-rule", left, DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM,
                                      FontFamily::regular, 14, "Отправка сообщений", NORMAL, canvas);
  ASSERT_TRUE(send_row);
  // The band around the row and the right 200 pixels of the dialog keep the match to this row's
  // "Нет". With the row at y = 400 and the window at 10, it runs from 378 to 420.
  const auto deny =
      wait_for_text("moderation-03-rule", left, DIALOG_RIGHT - 200, send_row->y - left.y - 12, DIALOG_RIGHT,
                    send_row->y - left.y + 30, FontFamily::regular, 13, "Нет", MUTED, surface);
  ASSERT_TRUE(deny);
  // A point just inside the short label is enough to hit the option.
  point_and_click(deny->x + 6, deny->y + 6);
  ASSERT_TRUE(click_text("moderation-04-denied", left, FontFamily::bold, 14, "Сохранить исключение", BRIGHT, strong));
  ASSERT_TRUE(service->wait_for_requests("overwrite", 1, 10s)) << "the service saw no overwrite";
  const json saved = service->requests("overwrite").front();
  EXPECT_EQ(saved.value("room", 0), 11);
  // Subject 0 stands for everybody here; the default of -1 makes a missing field fail instead of
  // passing as 0.
  EXPECT_EQ(saved.value("subject", -1), 0);
  // Only the bit with value 2 is checked, so other denied rights in the same request do not
  // matter.
  EXPECT_EQ(saved.value("deny", 0) & 2, 2) << saved.dump();
  // Boris's client gets no input here: the lock has to reach it through the service.
  EXPECT_TRUE(display.wait_for(
      "moderation-05-boris-locked", [&](const Screenshot& s) { return shows_read_only(s, right); }, 15s))
      << "boris's composer is not locked";

  // The reset gives it back.
  ASSERT_NO_FATAL_FAILURE(open_room_rules("06"));
  // The row's label and fill differ from the first visit, so finding it also shows that the list
  // knows of the stored override.
  ASSERT_TRUE(click_text("moderation-07-rules", left, FontFamily::bold, 14, "Все участники  ·  настроено", BRIGHT,
                         theme_rgb(ThemeRole::selected)));
  ASSERT_TRUE(wait_for_event("dialog", "rule", 10s, home));
  ASSERT_TRUE(
      click_text("moderation-08-rule", left, FontFamily::bold, 14, "Сбросить все права к исходным", BRIGHT, surface));
  ASSERT_TRUE(service->wait_for_requests("overwrite", 2, 10s));
  const json reset = service->requests("overwrite").back();
  // A reset is a request without either list of rights, not one with empty lists.
  EXPECT_FALSE(reset.contains("grant") || reset.contains("deny")) << reset.dump();
  // Both conditions are needed: a read-only notice that has gone does not yet mean that the
  // composer is back.
  EXPECT_TRUE(display.wait_for(
      "moderation-09-boris-unlocked",
      [&](const Screenshot& s) { return shows_composer(s, right) && !shows_read_only(s, right); }, 15s))
      << "boris's composer stays locked";
}

// Alice sets the filter before boris writes, and the log is read last, because it should hold an
// entry for each of the two.
TEST_F(ModerationOnDesktop, TheFilterRefusesAPhraseAndGivesTheDraftBackAndTheLogListsBoth) {
  ASSERT_NO_FATAL_FAILURE(start_both());
  const Rgb canvas = theme_rgb(ThemeRole::canvas), surface = theme_rgb(ThemeRole::surface),
            strong = theme_rgb(ThemeRole::accent_strong);

  // The filter: one phrase.
  ASSERT_NO_FATAL_FAILURE(open_server_row("10", "Фильтр сообщений"));
  ASSERT_TRUE(wait_for_event("dialog", "automod", 10s, home));
  // The field is found by the hint it shows while empty; the click on it gives it the keyboard.
  ASSERT_TRUE(click_text("moderation-11-filter", left, FontFamily::regular, 14, "Одна фраза на строку, до 40 фраз",
                         MUTED, theme_rgb(ThemeRole::background)));
  // No focus event is awaited here, so the pause gives the click time to take effect before the
  // keys arrive.
  std::this_thread::sleep_for(300ms);
  display.type("спам");
  ASSERT_TRUE(click_text("moderation-12-phrase", left, FontFamily::bold, 14, "Сохранить фильтр", BRIGHT, strong));
  ASSERT_TRUE(service->wait_for_requests("automod", 1, 10s)) << "the service saw no automod";
  // The comparison is exact, so the saved list holds the one phrase without a trailing line break.
  EXPECT_EQ(service->requests("automod").front().value("terms", ""), "спам");

  // Boris's message is refused and his draft comes back.
  activate(right_window, second_home);
  // The click lands 47 pixels above the window's lower edge, in the composer.
  display.click(px(right, 450), py(right, WINDOW_H - 20 - 27));
  // Keys go to whatever holds the keyboard, so typing waits until the composer reports it.
  ASSERT_TRUE(wait_for_event("focus", "composer", 10s, second_home));
  display.type(SPAM);
  display.key("Return");
  // The message does reach the service, whole; the refusal is the answer to it, not a check made
  // before sending.
  ASSERT_TRUE(service->wait_for_requests("send", 1, 10s));
  EXPECT_EQ(service->requests("send").back().value("body", ""), SPAM);
  // The notice is expected in the strip at the top of boris's window.
  const auto refused = wait_for_text("moderation-13-refused", right, 0, 10, NARROW_W, 80, FontFamily::regular, 14,
                                     "Сообщение отклонено фильтром сервера", BRIGHT, surface);
  EXPECT_TRUE(refused) << "no notice of the refusal";
  EXPECT_TRUE(wait_for_text("moderation-14-draft", right, 320, WINDOW_H - 80, NARROW_W, WINDOW_H - 10,
                            FontFamily::regular, 15, SPAM, BRIGHT, surface))
      << "the draft did not come back";

  // The log lists the filtered message and the filter's change.
  ASSERT_NO_FATAL_FAILURE(open_server_row("15", "Журнал действий"));
  ASSERT_TRUE(wait_for_event("dialog", "audit", 10s, home)) << "the log did not open";
  // Both entries are checked without ending the test, so a failure tells whether one or both are
  // missing.
  EXPECT_TRUE(wait_for_text("moderation-16-log", left, DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM,
                            FontFamily::bold, 15, "Отфильтровано", BRIGHT, canvas));
  EXPECT_TRUE(wait_for_text("moderation-16-log", left, DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM,
                            FontFamily::bold, 15, "Настройка фильтра", BRIGHT, canvas));
}

// The kick may leave only after the second click. Its effect is read from one pixel of boris's
// server rail, compared with a picture taken before alice starts.
TEST_F(ModerationOnDesktop, AKickFromTheCardLeavesOnlyAfterTheConfirmationAndTheRailLosesTheClub) {
  ASSERT_NO_FATAL_FAILURE(start_both());
  const Rgb surface = theme_rgb(ThemeRole::surface);
  const Screenshot before = display.screenshot("moderation-17-boris-rail");
  // The point is the middle of the rail's first entry, at window height 11 + 50 + 6 + 6 + 6 + 25 =
  // 104.
  const auto rail_before = before.at(px(right, FIRST_SPACE_X), py(right, FIRST_SPACE_Y));
  ASSERT_NO_FATAL_FAILURE(open_server_page(left_window, home, left));
  ASSERT_NO_FATAL_FAILURE(open_boris_card("18"));
  ASSERT_TRUE(click_text("moderation-20-card", left, FontFamily::bold, 14, "Исключить", BRIGHT, surface));
  ASSERT_TRUE(wait_for_event("dialog", "confirm", 10s, home));
  // A request sent too early gets half a second to arrive; without the pause the check for none
  // could pass before it came.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(service->requests("kick").empty()) << "the kick left before the confirmation";
  ASSERT_TRUE(click_text("moderation-21-confirm", left, FontFamily::bold, 14, "Подтвердить", BRIGHT, CONFIRM_FILL));
  ASSERT_TRUE(service->wait_for_requests("kick", 1, 10s)) << "the service saw no kick";
  // The id comes from the service's own table, so the check holds whatever number boris was given.
  EXPECT_EQ(service->requests("kick").front().value("user", 0), service->user_id("boris"));
  EXPECT_TRUE(display.wait_for(
      "moderation-22-boris-kicked",
      [&](const Screenshot& s) {
        // The three channel differences are added up: from (40, 44, 60) to (25, 28, 40) they make
        // 51, over the limit of 40, while small drawing differences stay below it.
        const auto now = s.at(px(right, FIRST_SPACE_X), py(right, FIRST_SPACE_Y));
        return std::abs(now.r - rail_before.r) + std::abs(now.g - rail_before.g) + std::abs(now.b - rail_before.b) > 40;
      },
      15s))
      << "boris's rail still shows the club";
}

// Boris's page stays open for the whole test, so its danger row has to change by itself when the
// ownership does. In between, the dialog is tried with a right login, one in the wrong case and
// one with spaces around it.
TEST_F(ModerationOnDesktop, ATransferToBorisFlipsBothDangerRows) {
  ASSERT_NO_FATAL_FAILURE(start_both());
  const Rgb canvas = theme_rgb(ThemeRole::canvas), surface = theme_rgb(ThemeRole::surface);

  // Before: boris may only leave, alice may delete; boris keeps his page open.
  ASSERT_NO_FATAL_FAILURE(open_server_page(right_window, second_home, right));
  // Records the starting state, without which the later check could pass on a row that never
  // changed.
  EXPECT_TRUE(display.wait_for(
      "moderation-40-boris-page",
      [&](const Screenshot& s) { return shows_danger_row(s, right, "Покинуть сервер", "Удалить сервер"); }, 10s))
      << "boris's page does not offer to leave";
  ASSERT_NO_FATAL_FAILURE(open_server_page(left_window, home, left));
  EXPECT_TRUE(display.wait_for(
      "moderation-41-alice-page",
      [&](const Screenshot& s) { return shows_danger_row(s, left, "Удалить сервер", "Покинуть сервер"); }, 10s))
      << "alice's page does not offer to delete";

  // The card's owner button, then boris's login typed into the transfer dialog.
  ASSERT_NO_FATAL_FAILURE(open_boris_card("42"));
  ASSERT_TRUE(
      click_text("moderation-43-card", left, FontFamily::bold, 14, "Передать права владельца", BRIGHT, surface));
  ASSERT_TRUE(wait_for_event("dialog", "transfer", 10s, home)) << "the transfer dialog did not open";
  // The dialog's few lines sit at its top.
  const int transfer_bottom = DIALOG_TOP + 260;
  // The caption's place is kept and reused for each login typed, so the dialog must not move in
  // between.
  const auto caption =
      wait_for_text("moderation-44-transfer", left, DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, transfer_bottom,
                    FontFamily::bold, 12, "Введите логин нового владельца", MUTED, canvas);
  ASSERT_TRUE(caption);
  // The field lies under its caption; its middle is some 30 px below the caption's.
  const TextMask caption_mask = render_text_mask(FontFamily::bold, 12, "Введите логин нового владельца");
  // Clears the field before typing, since each call follows an earlier login. The focus event is
  // awaited first, or the keys could go elsewhere.
  const auto type_login = [&](const std::string& text) {
    point_and_click(caption->x + caption_mask.width / 2, caption->y + caption_mask.height / 2 + 30);
    ASSERT_TRUE(wait_for_event("focus", "Введите логин нового владельца", 10s, home)) << "the field took no keys";
    display.key("ctrl+a");
    display.key("BackSpace");
    display.type(text);
  };
  ASSERT_NO_FATAL_FAILURE(type_login("boris"));
  // Searching on the lit fill makes this a test of the button's state as well as of its place.
  const auto button = wait_for_text("moderation-45-login", left, DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, transfer_bottom,
                                    FontFamily::bold, 14, "Передать сервер", BRIGHT, TRANSFER_FILL);
  ASSERT_TRUE(button) << "the right login does not light the transfer button";
  const TextMask button_mask = render_text_mask(FontFamily::bold, 14, "Передать сервер");
  // The middle is worked out while the button is lit, because the wrong login below has to be
  // followed by a click on a button this search would no longer find.
  const int button_x = button->x + button_mask.width / 2, button_y = button->y + button_mask.height / 2;
  // Checks the known place only, give or take three pixels, so the title's other uses in the
  // dialog cannot count as the button.
  const auto button_lit = [&](const Screenshot& s) {
    return good(find_text_in(s, button_mask, button->x - 3, button->y - 3, button->x + 3, button->y + 3, BRIGHT,
                             TRANSFER_FILL));
  };

  // The login in another case leaves the button dead.
  ASSERT_NO_FATAL_FAILURE(type_login("Boris"));
  // Waits for the light to go out before the click, which would otherwise hit the button while it
  // still accepts "boris".
  EXPECT_TRUE(display.wait_for(
      "moderation-46-wrong-login", [&](const Screenshot& s) { return !button_lit(s); }, 10s))
      << "the transfer button stays lit for a wrong login";
  point_and_click(button_x, button_y);
  std::this_thread::sleep_for(800ms);
  // After the 800 ms pause the last dialog event still has to be the transfer dialog; a
  // confirmation would have added a newer one.
  EXPECT_EQ(last_event("dialog", home), "transfer") << "a wrong login reached the confirmation";

  // The login with spaces around it, then the confirmation: the service hands the club over.
  ASSERT_NO_FATAL_FAILURE(type_login("  boris "));
  ASSERT_TRUE(display.wait_for("moderation-47-spaced-login", button_lit, 10s))
      << "the login with spaces around it does not light the transfer button";
  point_and_click(button_x, button_y);
  ASSERT_TRUE(wait_for_event("dialog", "confirm", 10s, home)) << "no confirmation";
  std::this_thread::sleep_for(500ms);
  // As with the kick, the pause before this check gives a request sent too early time to show up.
  EXPECT_TRUE(service->requests("transfer").empty()) << "the transfer left before the confirmation";
  ASSERT_TRUE(click_text("moderation-48-confirm", left, FontFamily::bold, 14, "Подтвердить", BRIGHT, CONFIRM_FILL));
  ASSERT_TRUE(service->wait_for_requests("transfer", 1, 10s)) << "the service saw no transfer";
  const json sent = service->requests("transfer").front();
  EXPECT_EQ(sent.value("user", 0), service->user_id("boris"));
  // The spaces typed around the login are gone from the request.
  EXPECT_EQ(sent.value("login", ""), "boris");
  EXPECT_EQ(sent.value("space", 0), 1);

  // Boris's open page now deletes, alice's leaves.
  EXPECT_TRUE(display.wait_for(
      "moderation-49-boris-owns",
      [&](const Screenshot& s) { return shows_danger_row(s, right, "Удалить сервер", "Покинуть сервер"); }, 15s))
      << "boris's danger row did not turn to deleting";
  // The dialogs have to be closed before the next click on the server header, or it would not
  // reach the header.
  ASSERT_TRUE(wait_for_event("dialog", "none", 10s, home));
  // Alice's page is opened anew, unlike boris's, which was never closed.
  ASSERT_NO_FATAL_FAILURE(open_server_page(left_window, home, left));
  EXPECT_TRUE(display.wait_for(
      "moderation-50-alice-leaves",
      [&](const Screenshot& s) { return shows_danger_row(s, left, "Покинуть сервер", "Удалить сервер"); }, 15s))
      << "alice's danger row did not turn to leaving";
}

}  // namespace e2e

namespace e2e {

// Needs alice alone, so it signs in one client instead of calling start_both. The token is
// compared between the service's model and the X clipboard, without reading it from the screen.
TEST_F(ModerationOnDesktop, TheCopiedTokenOfANewBotIsTheOneTheServiceIssued) {
  start_service();
  std::filesystem::remove_all(home);
  home = make_home("alice", IN_NEWS_ROOM);
  ASSERT_NO_FATAL_FAILURE(
      sign_in_to_room(client, home, client_env(home), "", LOGIN, PASSWORD, 0, "moderation", left_window, left));
  const Rgb surface = theme_rgb(ThemeRole::surface), strong = theme_rgb(ThemeRole::accent_strong);
  ASSERT_NO_FATAL_FAILURE(open_server_row("30", "Боты и команды"));
  ASSERT_TRUE(wait_for_event("dialog", "bots", 10s, home));
  ASSERT_TRUE(click_text("moderation-31-bots", left, FontFamily::bold, 14, "Добавить бота", BRIGHT, strong));
  ASSERT_TRUE(wait_for_event("dialog", "bot_edit", 10s, home));
  ASSERT_TRUE(click_text("moderation-32-editor", left, FontFamily::bold, 14, "Создать бота", BRIGHT, strong));
  ASSERT_TRUE(wait_for_event("dialog", "bot_key", 10s, home)) << "no key was handed over";
  std::string issued;
  // The token is copied out of the model, so the comparison below works on a string of the test's
  // own; without a bot it stays empty.
  service->with_model([&](ServiceModel& model) {
    if (!model.moderation.bots.empty()) issued = model.moderation.bots.back().token;
  });
  // With an empty token the loop below would not run, and two empty strings would compare equal.
  ASSERT_FALSE(issued.empty());
  ASSERT_TRUE(click_text("moderation-33-key", left, FontFamily::bold, 14, "Скопировать токен", BRIGHT, strong));
  std::string copied;
  // The clipboard may change a little after the click, so it is read up to 50 times, 100 ms apart.
  // The last value read is kept for the failure message.
  for (int attempt = 0; attempt < 50 && copied != issued; ++attempt) {
    // The output includes standard error, so a complaint from xclip also counts as a mismatch and
    // leads to another try.
    copied = run_tool({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, display.env()).out;
    if (copied != issued) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(copied, issued) << "the clipboard does not hold the issued token";
  ASSERT_TRUE(click_text("moderation-34-copied", left, FontFamily::bold, 14, "Готово", BRIGHT, surface));
  // Closing the key dialog is expected to leave no dialog open, not to return to the bot list.
  EXPECT_TRUE(wait_for_event("dialog", "none", 10s, home));
}

}  // namespace e2e
