// Two real clients side by side on one private X display, signed in as alice
// and boris with the club's "общий" open: alice edits, reacts to and deletes
// her message through its "Действия" menu with real clicks and keys, and
// boris's window follows each step.
#include <chrono>
#include <ctime>

#include "client_on_desktop.h"

namespace e2e {
namespace {

// Masks are rendered at this size and compared with the screen, so it has to match the size the
// client draws message bodies in, or no message is found.
constexpr float MESSAGE_TEXT_SIZE = 15.5f;
constexpr const char* FIRST_TEXT = "Черновик встречи";
// It has to look different enough from FIRST_TEXT: the edit step passes only when a frame matches
// this text and does not match the first one.
constexpr const char* EDITED_TEXT = "Встреча в пятницу";
// The dialog's fill and the fill of the confirmation's button.
constexpr Rgb CONFIRM_FILL = rgb_of(0xB1445D);
// The ink colours the searches expect. A text drawn in another colour counts as a poor fit, so
// these also check how a row is styled, such as the red "Удалить".
constexpr Rgb NORMAL = rgb_of(0xDBDCE8);
constexpr Rgb RED = rgb_of(0xFF7988);

// Fixture for the four tests. Alice's side is `client`, `home`, `left_window` and `left`; boris's
// is `second`, `second_home`, `right_window` and `right`. Pictures are checked by rendering the
// expected text into a mask and searching a screenshot for it, while dialogs and focus are
// followed through events read with a client's home directory. A window and a home passed together
// must therefore belong to the same client.
class CommunityOnDesktop : public SideBySideClients {
 protected:
  // Alice in a fresh home of the test, in the room her settings open.
  void sign_in_alice() {
    // Whatever the old home holds goes first, so no settings or events left in it can reach this
    // sign-in or satisfy a later wait.
    std::filesystem::remove_all(home);
    home = make_home("alice");
    sign_in_to_room(client, home, berlin_env(home), "", LOGIN, PASSWORD, 0, "community", left_window, left);
  }

  // The service has to run before either client signs in, and alice goes first because boris's
  // sign-in is given left_window. A fatal assertion only leaves the helper it stands in, so each
  // call is wrapped in ASSERT_NO_FATAL_FAILURE to stop here too; callers have to wrap start_both
  // the same way.
  void start_both() {
    start_service();
    second_home = make_home("boris");
    ASSERT_NO_FATAL_FAILURE(sign_in_alice());
    ASSERT_NO_FATAL_FAILURE(sign_in_to_room(second, second_home, berlin_env(second_home), left_window, "boris",
                                            "boris-pass-2", RIGHT_X, "community", right_window, right));
  }

  // A message body in a window's list.
  TextMatch find_message(const Screenshot& shot, const WindowGeometry& w, const std::string& text) const {
    const TextMask mask = render_text_mask(FontFamily::regular, MESSAGE_TEXT_SIZE, text);
    // The background is sampled from the window near the lower right of the list instead of being
    // taken from the theme. That spot has to stay free of text, or the search compares with a
    // wrong fill.
    const Screenshot::Pixel bg = shot.at(px(w, NARROW_W - 30), py(w, WINDOW_H - 110));
    // The limits are for the mask's top left corner, so its width and height are taken off the
    // right and bottom edges to keep the whole text inside the area. The match comes back in
    // screen coordinates.
    return find_text_in(shot, mask, px(w, 380), py(w, 120), px(w, NARROW_W - 20) - mask.width,
                        py(w, WINDOW_H - 90) - mask.height, NORMAL, Rgb{bg.r, bg.g, bg.b});
  }
  bool shows_message(const Screenshot& shot, const WindowGeometry& w, const std::string& text) const {
    const TextMatch m = find_message(shot, w, text);
    // Both limits matter: a low error means the area resembles the text overall, and the ink share
    // means enough of the letters' own pixels are really there.
    return m.error < 9.0 && m.ink_hits > 0.5;
  }

  // Text of the open dialog, which sits in the middle of the window; its
  // rows and buttons come in the upper part.
  TextMatch find_in_dialog(const Screenshot& shot, const WindowGeometry& w, FontFamily family, float size,
                           const std::string& text, Rgb ink, Rgb fill) const {
    const TextMask mask = render_text_mask(family, size, text);
    return find_text_in(shot, mask, px(w, NARROW_W / 2 - 230), py(w, 30), px(w, NARROW_W / 2 + 230) - mask.width,
                        py(w, 560) - mask.height, ink, fill);
  }
  // Waits for `text` in the dialog and clicks its middle.
  void click_in_dialog(const std::string& shot_name, FontFamily family, float size, const std::string& text, Rgb ink,
                       Rgb fill) {
    // Filled anew on each attempt of the wait. After success it belongs to the frame that passed,
    // and after a timeout it holds the last attempt for the failure message.
    TextMatch found;
    const auto shot = display.wait_for(
        shot_name,
        [&](const Screenshot& s) {
          // The search is tied to `left`, so this helper works for alice's dialogs only.
          found = find_in_dialog(s, left, family, size, text, ink, fill);
          return found.error < 12.0 && found.ink_hits > 0.5;
        },
        10s);
    ASSERT_TRUE(shot) << "\"" << text << "\" is not in the dialog: best fit " << found.error;
    const TextMask mask = render_text_mask(family, size, text);
    std::printf("\"%s\" at %d,%d (fit %.1f, ink %.2f)\n", text.c_str(), found.x - left.x, found.y - left.y, found.error,
                found.ink_hits);
    // `found` is the text's top left corner; half the mask's size leads to its middle. A match at
    // 400,200 with an 80 by 16 mask is clicked at 440,208.
    point_and_click(found.x + mask.width / 2, found.y + mask.height / 2);
  }

  // Hovers alice's message and clicks the last button of its action strip, "Действия".
  void open_actions(const std::string& text, const std::string& step) {
    // Leaves alice's "message" dialog open, ready for click_in_dialog to pick a row. The message
    // is looked up in a single screenshot without waiting, so it must already be in her list when
    // this is called.
    activate(left_window, home);
    const Screenshot before = display.screenshot("community-" + step + "-before");
    const TextMatch body = find_message(before, left, text);
    ASSERT_LT(body.error, 9.0) << "alice's message \"" << text << "\" is not in her list";
    display.xdotool({"mousemove", std::to_string(body.x + 10), std::to_string(body.y + 5)});
    // One more pixel of movement gives the window a motion event with the pointer already over the
    // message, so that the hover registers and the strip appears.
    display.xdotool({"mousemove_relative", "1", "0"});
    const TextMask icon = render_text_mask(FontFamily::icons, 19, utf8_of(icon_codepoint("ellipsis")));
    TextMatch found;
    const auto shot = display.wait_for(
        "community-" + step + "-strip",
        [&](const Screenshot& s) {
          // Only the window's right 120 pixels and a band around the message's top are searched,
          // which keeps other icons out. With body.y at 300, the icon's top may lie from 255 to
          // 305.
          found = find_text_in(s, icon, px(left, NARROW_W - 120), body.y - 45, px(left, NARROW_W) - icon.width,
                               body.y + 5, NORMAL, theme_rgb(ThemeRole::separator));
          // An icon is a small mask that other shapes can resemble, so hole_hits has to pass as
          // well, which the text searches in this class do not ask for.
          return found.error < 14.0 && found.ink_hits > 0.5 && found.hole_hits > 0.5;
        },
        10s);
    ASSERT_TRUE(shot) << "no action strip over the message: best fit " << found.error;
    point_and_click(found.x + icon.width / 2, found.y + icon.height / 2);
    ASSERT_TRUE(wait_for_event("dialog", "message", 10s, home)) << "the message dialog did not open";
  }

  // The clients of these tests live in Berlin.
  std::vector<std::string> berlin_env(const std::filesystem::path& dir) const {
    std::vector<std::string> env = client_env(dir);
    // An inherited TZ has to go before the new one is added, since with two entries it is not
    // certain which one a program reads. Searching backwards from position 0 can match only at the
    // start: "TZ=UTC" is dropped, "XTZ=UTC" stays.
    std::erase_if(env, [](const std::string& v) { return v.rfind("TZ=", 0) == 0; });
    env.push_back("TZ=Europe/Berlin");
    return env;
  }

  // Waits until the area shows `text` clearly better than `other`, a text that
  // differs from it in a digit or so (a count that has not changed yet).
  bool wait_for_text_over(const std::string& shot_name, const WindowGeometry& w, int x0, int y0, int x1, int y1,
                          FontFamily family, float size, const std::string& text, const std::string& other, Rgb ink,
                          Rgb fill, std::chrono::milliseconds timeout = 15s) {
    TextMatch found, rival;
    const bool shown = display
                           .wait_for(
                               shot_name,
                               [&](const Screenshot& s) {
                                 found = find_in(s, w, x0, y0, x1, y1, family, size, text, ink, fill);
                                 rival = find_in(s, w, x0, y0, x1, y1, family, size, other, ink, fill);
                                 // Being a good fit is not enough, as a text one digit off fits
                                 // nearly as well. With found.error at 2.0, a rival at 2.5 keeps
                                 // the wait going and a rival at 3.0 ends it.
                                 return good(found) && found.error < 3.0 && rival.error > found.error + 0.7;
                               },
                               timeout)
                           .has_value();
    if (!shown)
      std::printf("\"%s\" fits %.1f, \"%s\" fits %.1f\n", text.c_str(), found.error, other.c_str(), rival.error);
    // The result is returned rather than asserted, so the caller has to check it; the printed fits
    // show how close the two texts were.
    return shown;
  }
  // `m` must come from a search with the same family, size and text, because the mask is rendered
  // again to find the middle. `dx` and `dy` shift the click from there.
  void click_text(const TextMatch& m, FontFamily family, float size, const std::string& text, int dx = 0, int dy = 0) {
    const TextMask mask = render_text_mask(family, size, text);
    point_and_click(m.x + mask.width / 2 + dx, m.y + mask.height / 2 + dy);
  }
  // Clicks a dialog field by its caption and waits until it has the keyboard.
  void type_into_dialog_field(const WindowGeometry& w, const std::filesystem::path& dir, const std::string& caption,
                              const std::string& text) {
    const auto found = wait_for_text("community-field", w, NARROW_W / 2 - 230, 30, NARROW_W / 2 + 230, 560,
                                     FontFamily::bold, 12, caption, MUTED, theme_rgb(ThemeRole::canvas));
    ASSERT_TRUE(found) << "no field \"" << caption << "\"";
    // The caption itself is not the target: the click lands 28 pixels below its middle, inside the
    // field that belongs to it.
    click_text(*found, FontFamily::bold, 12, caption, 0, 28);
    // Keys sent before the field has the focus would go elsewhere, so the client's own focus
    // event, which carries the caption, is awaited first.
    ASSERT_TRUE(wait_for_event("focus", caption, 10s, dir)) << "the field \"" << caption << "\" took no keys";
    // Selecting and erasing clears any value the form filled in; otherwise the typed text would be
    // added to it.
    display.key("ctrl+a");
    display.key("BackSpace");
    display.type(text);
  }

  // The reaction chip under a message: "👍  1".
  bool shows_chip(const Screenshot& shot, const WindowGeometry& w, Rgb ink, Rgb fill) const {
    // The emoji, the two spaces and the count form one mask, so a chip with another count or
    // spacing fits worse.
    const TextMask mask = render_text_mask(FontFamily::regular, 13, std::string("\U0001F44D") + "  1");
    const TextMatch m = find_text_in(shot, mask, px(w, 380), py(w, 120), px(w, NARROW_W - 20) - mask.width,
                                     py(w, WINDOW_H - 90) - mask.height, ink, fill);
    return m.error < 14.0 && m.ink_hits > 0.4;
  }
};

}  // namespace

// Each menu action is checked at two points: the request the service received, then what the
// windows draw. ASSERT guards the steps that later ones depend on, and EXPECT lets the run go on
// to show further failures.
TEST_F(CommunityOnDesktop, EditReactAndDeleteThroughTheActionsMenuShowInTheOtherClient) {
  ASSERT_NO_FATAL_FAILURE(start_both());
  const Rgb canvas = theme_rgb(ThemeRole::canvas);

  // Alice writes the message both lists show.
  activate(left_window, home);
  // This point lies 47 pixels above the window's bottom edge, in the composer; the focus event
  // confirms it before anything is typed.
  display.click(px(left, 450), py(left, WINDOW_H - 20 - 27));
  ASSERT_TRUE(wait_for_event("focus", "composer", 10s, home));
  display.type(FIRST_TEXT);
  display.key("Return");
  // Alice's list is awaited as well as boris's, because open_actions takes only one look for the
  // message.
  ASSERT_TRUE(display.wait_for(
      "community-01-sent",
      [&](const Screenshot& s) { return shows_message(s, left, FIRST_TEXT) && shows_message(s, right, FIRST_TEXT); },
      20s))
      << "the message did not reach both lists";

  // "Действия" -> "Изменить" puts the text into her composer; she rewrites it.
  ASSERT_NO_FATAL_FAILURE(open_actions(FIRST_TEXT, "02-edit"));
  ASSERT_NO_FATAL_FAILURE(click_in_dialog("community-03-menu", FontFamily::regular, 14, "Изменить", NORMAL, canvas));
  // The menu has to be gone before the composer is clicked, or the click could land on the dialog.
  ASSERT_TRUE(wait_for_event("dialog", "none", 10s, home));
  display.click(px(left, 450), py(left, WINDOW_H - 20 - 27));
  ASSERT_TRUE(wait_for_event("focus", "composer", 10s, home));
  // The composer now holds the old text, so it is emptied first; without this the body sent would
  // not equal EDITED_TEXT.
  display.key("ctrl+a");
  display.key("BackSpace");
  display.type(EDITED_TEXT);
  display.key("Return");
  ASSERT_TRUE(service->wait_for_requests("edit", 1, 10s)) << "the service saw no edit";
  // front() needs a non-empty list, which the asserted wait above guarantees.
  const json edit = service->requests("edit").front();
  EXPECT_EQ(edit.value("body", ""), EDITED_TEXT);
  EXPECT_EQ(edit.value("room", 0), 10);
  // The new text must be there and the old one gone in the same frame, so an edit that arrived as
  // a second message would not pass.
  EXPECT_TRUE(display.wait_for(
      "community-04-edited",
      [&](const Screenshot& s) { return shows_message(s, right, EDITED_TEXT) && !shows_message(s, right, FIRST_TEXT); },
      15s))
      << "boris does not see the edit";

  // "Добавить реакцию" opens the picker for the message; its first emoji reacts.
  ASSERT_NO_FATAL_FAILURE(open_actions(EDITED_TEXT, "05-react"));
  ASSERT_NO_FATAL_FAILURE(
      click_in_dialog("community-06-menu", FontFamily::regular, 14, "Добавить реакцию", NORMAL, canvas));
  ASSERT_TRUE(wait_for_event("dialog", "emoji", 10s, home));
  ASSERT_NO_FATAL_FAILURE(click_in_dialog("community-07-picker", FontFamily::regular, 23, "\U0001F44D", BRIGHT,
                                          theme_rgb(ThemeRole::surface)));
  ASSERT_TRUE(service->wait_for_requests("react", 1, 10s)) << "the service saw no reaction";
  EXPECT_EQ(service->requests("react").front().value("emoji", ""), "\U0001F44D");
  EXPECT_TRUE(display.wait_for(
      "community-08-reacted",
      [&](const Screenshot& s) {
        // The same chip is drawn differently for the one who reacted: boris sees plain ink on the
        // surface colour, while alice sees the accent colour on the selected fill.
        return shows_chip(s, right, NORMAL, theme_rgb(ThemeRole::surface)) &&
               shows_chip(s, left, theme_rgb(ThemeRole::accent), theme_rgb(ThemeRole::selected));
      },
      15s))
      << "the reaction does not show in both lists";

  // "Удалить" asks first; confirming takes the message out of boris's list.
  ASSERT_NO_FATAL_FAILURE(open_actions(EDITED_TEXT, "09-delete"));
  ASSERT_NO_FATAL_FAILURE(click_in_dialog("community-10-menu", FontFamily::regular, 14, "Удалить", RED, canvas));
  ASSERT_TRUE(wait_for_event("dialog", "confirm", 10s, home));
  // Checked while the confirmation is open, so it shows that choosing "Удалить" in the menu has
  // not sent the request by itself.
  EXPECT_TRUE(service->requests("delete").empty()) << "deleted before the confirmation";
  ASSERT_NO_FATAL_FAILURE(
      click_in_dialog("community-11-confirm", FontFamily::bold, 14, "Подтвердить", BRIGHT, CONFIRM_FILL));
  ASSERT_TRUE(service->wait_for_requests("delete", 1, 10s)) << "the service saw no delete";
  EXPECT_TRUE(display.wait_for(
      "community-12-deleted", [&](const Screenshot& s) { return !shows_message(s, right, EDITED_TEXT); }, 15s))
      << "the message stays in boris's list";
}

// 20.06.2027 19:30 in Berlin (summer time, UTC+2).
constexpr std::int64_t EVENT_AT = 1813512600;

// Follows one event through both clients: alice's local time becomes an instant at the service,
// boris's answer changes the count, and alice's card shows both again.
TEST_F(CommunityOnDesktop, AnEventTypedInLocalTimeReachesTheServiceAtItsInstantAndCountsWhoGoes) {
  ASSERT_NO_FATAL_FAILURE(start_both());
  const Rgb panel = theme_rgb(ThemeRole::panel);

  // Alice plans it from the side bar's "События".
  activate(left_window, home);
  auto events =
      wait_for_text("community-e1-sidebar", left, 80, 60, 330, 200, FontFamily::bold, 14, "События", NORMAL, panel);
  ASSERT_TRUE(events) << "no \"События\" in the side bar";
  click_text(*events, FontFamily::bold, 14, "События");
  ASSERT_TRUE(wait_for_event("dialog", "calendar", 10s, home));
  ASSERT_NO_FATAL_FAILURE(click_in_dialog("community-e2-calendar", FontFamily::bold, 14, "Запланировать событие",
                                          BRIGHT, theme_rgb(ThemeRole::accent_strong)));
  ASSERT_TRUE(wait_for_event("dialog", "event_edit", 10s, home));
  ASSERT_NO_FATAL_FAILURE(type_into_dialog_field(left, home, "Название", "Вечер игр"));
  ASSERT_NO_FATAL_FAILURE(type_into_dialog_field(left, home, "Начало по местному времени", "20.06.2027 19:30"));
  ASSERT_NO_FATAL_FAILURE(click_in_dialog("community-e3-editor", FontFamily::bold, 14, "Сохранить событие", BRIGHT,
                                          theme_rgb(ThemeRole::accent_strong)));
  ASSERT_TRUE(service->wait_for_requests("event_save", 1, 10s)) << "the service saw no event";
  const json saved = service->requests("event_save").front();
  // 19:30 at UTC+2 is 17:30 UTC, which is 20989 days of 86400 seconds plus 63000 seconds, or
  // 1813512600. Had the typed time been read as UTC, the value would be 7200 higher.
  EXPECT_EQ(saved.value("at", 0), EVENT_AT);
  EXPECT_EQ(saved.value("name", ""), "Вечер игр");
  EXPECT_EQ(saved.value("room", 0), 10);
  // A new event must send the key "id" with null, not leave it out. contains() comes first because
  // reading a missing key of a const json object is not allowed.
  EXPECT_TRUE(saved.contains("id") && saved["id"].is_null());
  ASSERT_TRUE(wait_for_event("dialog", "none", 10s, home));

  // Boris says he goes.
  activate(right_window, second_home);
  // Boris's events are read from second_home and his side bar is searched through `right`; the
  // match found in alice's window would point at the wrong place.
  events = wait_for_text("community-e4-boris", right, 80, 60, 330, 200, FontFamily::bold, 14, "События", NORMAL, panel);
  ASSERT_TRUE(events);
  click_text(*events, FontFamily::bold, 14, "События");
  ASSERT_TRUE(wait_for_event("dialog", "calendar", 10s, second_home));
  const auto line = wait_for_text("community-e5-card", right, NARROW_W / 2 - 230, 30, NARROW_W / 2 + 230, 560,
                                  FontFamily::regular, 13, "общий   ·   Идут 0", MUTED, panel);
  ASSERT_TRUE(line) << "boris's calendar shows no card";
  // "Я пойду" is the first button under the card's last line.
  const TextMask line_mask = render_text_mask(FontFamily::regular, 13, "общий   ·   Идут 0");
  // The button is reached by offset, not by its text: 25 pixels in from the line's left edge and
  // 18 below its bottom. The mask is rendered only for its height, and a change in the card's
  // layout needs new offsets.
  point_and_click(line->x + 25, line->y + line_mask.height + 18);
  ASSERT_TRUE(service->wait_for_requests("attend", 1, 10s)) << "the service saw no attendance";
  // The default is false, so a request without "going" fails here too.
  EXPECT_EQ(service->requests("attend").front().value("going", false), true);

  // Alice's calendar counts him.
  activate(left_window, home);
  events =
      wait_for_text("community-e6-sidebar", left, 80, 60, 330, 200, FontFamily::bold, 14, "События", NORMAL, panel);
  ASSERT_TRUE(events);
  click_text(*events, FontFamily::bold, 14, "События");
  ASSERT_TRUE(wait_for_event("dialog", "calendar", 10s, home));
  // "Идут 1" and "Идут 0" differ in one digit, so a plain search could accept the card before it
  // is updated; the comparison holds out for the new count.
  EXPECT_TRUE(wait_for_text_over("community-e7-counted", left, NARROW_W / 2 - 230, 30, NARROW_W / 2 + 230, 560,
                                 FontFamily::regular, 13, "общий   ·   Идут 1", "общий   ·   Идут 0", MUTED, panel))
      << "alice's card does not count boris";
  // The instant has to come back as the local time that was typed. The 60 minutes were never
  // entered by the test, so the line also pins the length an event gets when nobody sets one.
  EXPECT_TRUE(wait_for_text("community-e8-headline", left, NARROW_W / 2 - 230, 30, NARROW_W / 2 + 230, 560,
                            FontFamily::bold, 13, "20.06  19:30    ·    60 мин   ·   Запланировано",
                            theme_rgb(ThemeRole::accent), panel));
}

// Runs with alice's window alone; vera has no client, and her joining is carried out on the
// service's model.
TEST_F(CommunityOnDesktop, AOneUseLinkCopiedWithTheButtonLetsVeraInAndTheListCountsTheUse) {
  start_service();
  std::int64_t vera = 0;
  service->with_model([&](ServiceModel& model) {
    vera = model.user_by_login("vera")->id;
    // Vera is taken out of the space before alice signs in, so that her membership at the end can
    // come only from the link.
    std::erase(model.spaces[0].members, vera);
  });
  ASSERT_NO_FATAL_FAILURE(sign_in_alice());
  const Rgb panel = theme_rgb(ThemeRole::panel);

  auto invite = wait_for_text("community-i1-sidebar", left, 80, 60, 330, 240, FontFamily::bold, 14, "Пригласить друзей",
                              theme_rgb(ThemeRole::accent), theme_rgb(ThemeRole::hover));
  ASSERT_TRUE(invite) << "no \"Пригласить друзей\" in the side bar";
  click_text(*invite, FontFamily::bold, 14, "Пригласить друзей");
  ASSERT_TRUE(wait_for_event("dialog", "invite", 10s, home));
  ASSERT_TRUE(service->wait_for_requests("invite_list", 1, 10s));
  ASSERT_NO_FATAL_FAILURE(click_in_dialog("community-i2-dialog", FontFamily::bold, 14, "Создать временную ссылку",
                                          BRIGHT, theme_rgb(ThemeRole::surface)));
  ASSERT_TRUE(service->wait_for_requests("invite_add", 1, 10s));
  const json add = service->requests("invite_add").front();
  // One use and 86400 seconds, which is 24 hours, are what the "Создать временную ссылку" button
  // has to ask for without further input.
  EXPECT_EQ(add.value("quota", 0), 1);
  EXPECT_EQ(add.value("seconds", 0), 86400);
  std::string code;
  std::int64_t expires = 0;
  // The code is made at the service, so the test has to read it from the model. A received request
  // does not prove that the invite is stored yet, hence the polling; code and expiry are copied
  // out for use after the lambda ends.
  ASSERT_TRUE(service->wait_until(
      [&] {
        service->with_model([&](ServiceModel& model) {
          if (!model.community.invites.empty()) {
            code = model.community.invites[0].code;
            expires = model.community.invites[0].expires;
          }
        });
        return !code.empty();
      },
      5s));

  // The new link's row: its code in green, the copy button beside the remove button.
  const auto row = wait_for_text("community-i3-row", left, NARROW_W / 2 - 230, 30, NARROW_W / 2 + 230, 700,
                                 FontFamily::bold, 15, code, rgb_of(0x50D7A1), panel);
  ASSERT_TRUE(row) << "the new link is not listed";
  const TextMask copy = render_text_mask(FontFamily::icons, 19, utf8_of(icon_codepoint("copy")));
  const Screenshot shot = display.screenshot("community-i4-copy");
  // The search stays in a band around the code's row, from 12 pixels above its top to 20 below, so
  // that it finds this link's button. One screenshot is enough since the row has already been
  // seen.
  const TextMatch copy_at = find_text_in(shot, copy, row->x, row->y - 12, px(left, NARROW_W / 2 + 240) - copy.width,
                                         row->y + 20, theme_rgb(ThemeRole::accent), panel);
  ASSERT_LT(copy_at.error, 14.0) << "no copy button on the row";
  point_and_click(copy_at.x + copy.width / 2, copy_at.y + copy.height / 2);
  std::string link;
  // The clipboard is filled some time after the click, so it is read up to 50 times with 100 ms
  // between reads. Content without the new code is passed over, and display.env() makes xclip ask
  // the test's own display.
  for (int i = 0; i < 50 && link.find(code) == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
    link = run_tool({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, display.env()).out;
  }
  EXPECT_EQ(link, "https://localhost:" + std::to_string(service_port) + "/download#join/" + code);

  // Vera joins with the code of the copied link; the list now shows the use.
  const std::string joined_code = link.substr(link.rfind('/') + 1);
  // The code is what follows the link's last slash: a link ending in "#join/AB12" yields "AB12".
  // Taking it from the clipboard rather than the model means the copied text itself has to work.
  CommunityOutcome outcome;
  service->with_model([&](ServiceModel& model) {
    // The request is handled directly in vera's name, with the current time for the expiry check.
    // The handler puts the messages for users into `outcome` and does not deliver them.
    handle_community_request(model, vera, json{{"t", "join"}, {"code", joined_code}},
                             static_cast<std::int64_t>(std::time(nullptr)), outcome);
  });
  bool member = false;
  service->with_model([&](ServiceModel& model) { member = model.is_member(vera, 1); });
  EXPECT_TRUE(member) << "the copied link did not let vera in";
  // These messages have to be sent by hand, since the request did not come in over a connection;
  // alice's open dialog learns of the use through them.
  for (const auto& [user, message] : outcome.to_user) service->send_json(user, message);
  const std::time_t t = static_cast<std::time_t>(expires);
  std::tm local{};
  // The expected text must be in the clients' zone, not the machine's. tzset() is called because
  // localtime_r need not notice a changed TZ by itself; the setting applies to the whole test
  // process.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  localtime_r(&t, &local);
  char when[32];
  std::strftime(when, sizeof when, "%d.%m %H:%M", &local);
  // The line reads like "До 05.03 14:07   ·   1 / 1". The unused form "0 / 1" is the rival, as the
  // two differ in a single digit.
  EXPECT_TRUE(wait_for_text_over("community-i5-used", left, NARROW_W / 2 - 230, 30, NARROW_W / 2 + 230, 700,
                                 FontFamily::regular, 13, std::string("До ") + when + "   ·   1 / 1",
                                 std::string("До ") + when + "   ·   0 / 1", MUTED, panel))
      << "alice's list does not show 1 / 1";
}

// The message is not written by the test: it has to be in the room's list already when alice signs
// in, with exactly this text.
TEST_F(CommunityOnDesktop, ASavedMessageListedInTheBookmarksJumpsBackToItsRoom) {
  start_service();
  ASSERT_NO_FATAL_FAILURE(sign_in_alice());
  const Rgb canvas = theme_rgb(ThemeRole::canvas), panel = theme_rgb(ThemeRole::panel);
  const std::string text = "Привет, Алиса! Рад быть здесь.";

  ASSERT_NO_FATAL_FAILURE(open_actions(text, "s1-save"));
  ASSERT_NO_FATAL_FAILURE(
      click_in_dialog("community-s2-menu", FontFamily::regular, 14, "Сохранить в закладках", NORMAL, canvas));
  ASSERT_TRUE(service->wait_for_requests("save_post", 1, 10s)) << "the service saw no bookmark";
  // The id the client sent is kept to compare with the jump at the end; a missing id reads as 0
  // and fails the next check.
  const std::int64_t saved_id = service->requests("save_post").front().value("id", 0);
  EXPECT_GT(saved_id, 0);

  // Home, then "Сохранённые": the service's list opens the dialog.
  point_and_click(px(left, 38), py(left, 35));
  const auto row =
      wait_for_text("community-s3-home", left, 80, 60, 330, 240, FontFamily::regular, 14, "Сохранённые", NORMAL, panel);
  ASSERT_TRUE(row) << "no \"Сохранённые\" in the home side bar";
  click_text(*row, FontFamily::regular, 14, "Сохранённые");
  ASSERT_TRUE(wait_for_event("dialog", "saved_posts", 10s, home)) << "the bookmarks did not open";
  // Waiting for the text also makes sure the list is drawn before the single screenshot in which
  // the jump button is searched.
  ASSERT_TRUE(wait_for_text("community-s4-list", left, NARROW_W / 2 - 230, 30, NARROW_W / 2 + 230, 560,
                            FontFamily::regular, 14, text, NORMAL, canvas))
      << "the bookmark is not listed";

  const TextMask jump = render_text_mask(FontFamily::icons, 19, utf8_of(icon_codepoint("arrow-up-right")));
  const Screenshot shot = display.screenshot("community-s5-jump");
  const TextMatch at =
      find_text_in(shot, jump, px(left, NARROW_W / 2 - 230), py(left, 30), px(left, NARROW_W / 2 + 240) - jump.width,
                   py(left, 300), theme_rgb(ThemeRole::accent), canvas);
  ASSERT_LT(at.error, 14.0) << "no jump button on the bookmark";
  // Earlier requests are dropped so that the "locate" found below can only come after this point,
  // and front() is the one caused by the click.
  service->clear_received();
  point_and_click(at.x + jump.width / 2, at.y + jump.height / 2);
  ASSERT_TRUE(service->wait_for_requests("locate", 1, 10s)) << "the jump asked for no message";
  const json locate = service->requests("locate").front();
  // The jump must name the message that was saved as well as its room, and the dialog has to close
  // so that the room is visible again.
  EXPECT_EQ(locate.value("id", 0), saved_id);
  EXPECT_EQ(locate.value("room", 0), 10);
  EXPECT_TRUE(wait_for_event("dialog", "none", 10s, home));
}

}  // namespace e2e
