// Two real clients side by side on one private X display, alice (the owner
// of the club) and boris, both in "#новости": alice takes the send right
// from everybody there and gives it back, sets the message filter, reads the
// audit log; in another run she kicks boris through his card and the
// confirmation.
#include "client_on_desktop.h"
#include "service_model.h"

namespace e2e {
namespace {

constexpr const char* IN_NEWS_ROOM = R"({"space": 1, "room": 11})";
constexpr Rgb NORMAL = rgb_of(0xDBDCE8);
constexpr Rgb CONFIRM_FILL = rgb_of(0xB1445D);
// The room header's settings button and the side bar's server header in a narrow window.
constexpr int ROOM_SETTINGS_X = 672, ROOM_SETTINGS_Y = 31;
constexpr int SERVER_HEADER_X = 160, SERVER_HEADER_Y = 30;
// The first server on the rail.
constexpr int FIRST_SPACE_X = 38, FIRST_SPACE_Y = 11 + 50 + 6 + 6 + 6 + 25;
// Dialogs and the server settings page, centred in the narrow window.
constexpr int DIALOG_LEFT = (NARROW_W - 468) / 2, DIALOG_RIGHT = DIALOG_LEFT + 468;
constexpr int PAGE_LEFT = (NARROW_W - 860) / 2, PAGE_RIGHT = PAGE_LEFT + 860;
constexpr int DIALOG_TOP = 30, DIALOG_BOTTOM = WINDOW_H - 30;
constexpr const char* SPAM = "это спам";

class ModerationOnDesktop : public SideBySideClients {
 protected:
  void start_both() {
    start_service();
    std::filesystem::remove_all(home);
    home = make_home("alice", IN_NEWS_ROOM);
    second_home = make_home("boris", IN_NEWS_ROOM);
    ASSERT_NO_FATAL_FAILURE(
        sign_in_to_room(client, home, client_env(home), "", LOGIN, PASSWORD, 0, "moderation", left_window, left));
    ASSERT_NO_FATAL_FAILURE(sign_in_to_room(second, second_home, client_env(second_home), left_window, "boris",
                                            "boris-pass-2", RIGHT_X, "moderation", right_window, right));
  }

  static bool good(const TextMatch& m) { return m.error < 12.0 && m.ink_hits > 0.5; }
  TextMatch find_in(const Screenshot& shot, const WindowGeometry& w, int x0, int y0, int x1, int y1, FontFamily family,
                    float size, const std::string& text, Rgb ink, Rgb fill) const {
    const TextMask mask = render_text_mask(family, size, text);
    return find_text_in(shot, mask, px(w, x0), py(w, y0), px(w, x1) - mask.width, py(w, y1) - mask.height, ink, fill);
  }
  std::optional<TextMatch> wait_for_text(const std::string& shot_name, const WindowGeometry& w, int x0, int y0, int x1,
                                         int y1, FontFamily family, float size, const std::string& text, Rgb ink,
                                         Rgb fill, std::chrono::milliseconds timeout = 10s) {
    TextMatch found;
    const auto shot = display.wait_for(
        shot_name,
        [&](const Screenshot& s) {
          found = find_in(s, w, x0, y0, x1, y1, family, size, text, ink, fill);
          return good(found);
        },
        timeout);
    if (!shot) {
      ADD_FAILURE() << "\"" << text << "\" did not show (best fit " << found.error << "), see " << shot_name << ".png";
      return std::nullopt;
    }
    return found;
  }
  // Waits for a text of the open dialog (or page) and clicks its middle.
  bool click_text(const std::string& shot_name, const WindowGeometry& w, FontFamily family, float size,
                  const std::string& text, Rgb ink, Rgb fill, bool page = false) {
    const auto found = wait_for_text(shot_name, w, page ? PAGE_LEFT : DIALOG_LEFT, DIALOG_TOP,
                                     page ? PAGE_RIGHT : DIALOG_RIGHT, DIALOG_BOTTOM, family, size, text, ink, fill);
    if (!found) return false;
    const TextMask mask = render_text_mask(family, size, text);
    point_and_click(found->x + mask.width / 2, found->y + mask.height / 2);
    return true;
  }
  bool shows_read_only(const Screenshot& s, const WindowGeometry& w) const {
    return good(find_in(s, w, 320, WINDOW_H - 90, NARROW_W, WINDOW_H - 5, FontFamily::bold, 14,
                        "Этот канал доступен только для чтения", MUTED, theme_rgb(ThemeRole::hover)));
  }
  // Alice's way to the overrides of the open room.
  void open_room_rules(const std::string& step) {
    activate(left_window, home);
    point_and_click(px(left, ROOM_SETTINGS_X), py(left, ROOM_SETTINGS_Y));
    ASSERT_TRUE(wait_for_event("dialog", "rename", 10s, home)) << "the room settings did not open";
    ASSERT_TRUE(click_text("moderation-" + step + "-settings", left, FontFamily::bold, 14, "Права ролей и участников",
                           BRIGHT, theme_rgb(ThemeRole::surface)));
    ASSERT_TRUE(wait_for_event("dialog", "rules", 10s, home)) << "the room's access list did not open";
  }
  // Alice's server settings page, then one of its rows.
  void open_server_row(const std::string& step, const std::string& row) {
    activate(left_window, home);
    point_and_click(px(left, SERVER_HEADER_X), py(left, SERVER_HEADER_Y));
    ASSERT_TRUE(wait_for_event("dialog", "space", 10s, home)) << "the server settings did not open";
    ASSERT_TRUE(click_text("moderation-" + step + "-page", left, FontFamily::regular, 14, row, NORMAL,
                           theme_rgb(ThemeRole::panel), true));
  }
};

}  // namespace

TEST_F(ModerationOnDesktop, AnOverrideForEverybodyLocksTheOthersComposerUntilItsReset) {
  ASSERT_NO_FATAL_FAILURE(start_both());
  const Rgb canvas = theme_rgb(ThemeRole::canvas), surface = theme_rgb(ThemeRole::surface),
            strong = theme_rgb(ThemeRole::accent_strong);

  // Everybody loses "Отправка сообщений" in #новости; boris's composer locks.
  ASSERT_NO_FATAL_FAILURE(open_room_rules("01"));
  ASSERT_TRUE(click_text("moderation-02-rules", left, FontFamily::bold, 14, "Все участники", BRIGHT, surface));
  ASSERT_TRUE(wait_for_event("dialog", "rule", 10s, home));
  const auto send_row = wait_for_text("moderation-03-rule", left, DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM,
                                      FontFamily::regular, 14, "Отправка сообщений", NORMAL, canvas);
  ASSERT_TRUE(send_row);
  const auto deny =
      wait_for_text("moderation-03-rule", left, DIALOG_RIGHT - 200, send_row->y - left.y - 12, DIALOG_RIGHT,
                    send_row->y - left.y + 30, FontFamily::regular, 13, "Нет", MUTED, surface);
  ASSERT_TRUE(deny);
  point_and_click(deny->x + 6, deny->y + 6);
  ASSERT_TRUE(click_text("moderation-04-denied", left, FontFamily::bold, 14, "Сохранить исключение", BRIGHT, strong));
  ASSERT_TRUE(service->wait_for_requests("overwrite", 1, 10s)) << "the service saw no overwrite";
  const json saved = service->requests("overwrite").front();
  EXPECT_EQ(saved.value("room", 0), 11);
  EXPECT_EQ(saved.value("subject", -1), 0);
  EXPECT_EQ(saved.value("deny", 0) & 2, 2) << saved.dump();
  EXPECT_TRUE(display.wait_for(
      "moderation-05-boris-locked", [&](const Screenshot& s) { return shows_read_only(s, right); }, 15s))
      << "boris's composer is not locked";

  // The reset gives it back.
  ASSERT_NO_FATAL_FAILURE(open_room_rules("06"));
  ASSERT_TRUE(click_text("moderation-07-rules", left, FontFamily::bold, 14, "Все участники  ·  настроено", BRIGHT,
                         theme_rgb(ThemeRole::selected)));
  ASSERT_TRUE(wait_for_event("dialog", "rule", 10s, home));
  ASSERT_TRUE(
      click_text("moderation-08-rule", left, FontFamily::bold, 14, "Сбросить все права к исходным", BRIGHT, surface));
  ASSERT_TRUE(service->wait_for_requests("overwrite", 2, 10s));
  const json reset = service->requests("overwrite").back();
  EXPECT_FALSE(reset.contains("grant") || reset.contains("deny")) << reset.dump();
  EXPECT_TRUE(display.wait_for(
      "moderation-09-boris-unlocked",
      [&](const Screenshot& s) { return shows_composer(s, right) && !shows_read_only(s, right); }, 15s))
      << "boris's composer stays locked";
}

TEST_F(ModerationOnDesktop, TheFilterRefusesAPhraseAndGivesTheDraftBackAndTheLogListsBoth) {
  ASSERT_NO_FATAL_FAILURE(start_both());
  const Rgb canvas = theme_rgb(ThemeRole::canvas), surface = theme_rgb(ThemeRole::surface),
            strong = theme_rgb(ThemeRole::accent_strong);

  // The filter: one phrase.
  ASSERT_NO_FATAL_FAILURE(open_server_row("10", "Фильтр сообщений"));
  ASSERT_TRUE(wait_for_event("dialog", "automod", 10s, home));
  ASSERT_TRUE(click_text("moderation-11-filter", left, FontFamily::regular, 14, "Одна фраза на строку, до 40 фраз",
                         MUTED, theme_rgb(ThemeRole::background)));
  std::this_thread::sleep_for(300ms);
  display.type("спам");
  ASSERT_TRUE(click_text("moderation-12-phrase", left, FontFamily::bold, 14, "Сохранить фильтр", BRIGHT, strong));
  ASSERT_TRUE(service->wait_for_requests("automod", 1, 10s)) << "the service saw no automod";
  EXPECT_EQ(service->requests("automod").front().value("terms", ""), "спам");

  // Boris's message is refused and his draft comes back.
  activate(right_window, second_home);
  display.click(px(right, 450), py(right, WINDOW_H - 20 - 27));
  ASSERT_TRUE(wait_for_event("focus", "composer", 10s, second_home));
  display.type(SPAM);
  display.key("Return");
  ASSERT_TRUE(service->wait_for_requests("send", 1, 10s));
  EXPECT_EQ(service->requests("send").back().value("body", ""), SPAM);
  const auto refused = wait_for_text("moderation-13-refused", right, 0, 10, NARROW_W, 80, FontFamily::regular, 14,
                                     "Сообщение отклонено фильтром сервера", BRIGHT, surface);
  EXPECT_TRUE(refused) << "no notice of the refusal";
  EXPECT_TRUE(wait_for_text("moderation-14-draft", right, 320, WINDOW_H - 80, NARROW_W, WINDOW_H - 10,
                            FontFamily::regular, 15, SPAM, BRIGHT, surface))
      << "the draft did not come back";

  // The log lists the filtered message and the filter's change.
  ASSERT_NO_FATAL_FAILURE(open_server_row("15", "Журнал действий"));
  ASSERT_TRUE(wait_for_event("dialog", "audit", 10s, home)) << "the log did not open";
  EXPECT_TRUE(wait_for_text("moderation-16-log", left, DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM,
                            FontFamily::bold, 15, "Отфильтровано", BRIGHT, canvas));
  EXPECT_TRUE(wait_for_text("moderation-16-log", left, DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM,
                            FontFamily::bold, 15, "Настройка фильтра", BRIGHT, canvas));
}

TEST_F(ModerationOnDesktop, AKickFromTheCardLeavesOnlyAfterTheConfirmationAndTheRailLosesTheClub) {
  ASSERT_NO_FATAL_FAILURE(start_both());
  const Rgb canvas = theme_rgb(ThemeRole::canvas), surface = theme_rgb(ThemeRole::surface);
  const Screenshot before = display.screenshot("moderation-17-boris-rail");
  const auto rail_before = before.at(px(right, FIRST_SPACE_X), py(right, FIRST_SPACE_Y));
  ASSERT_NO_FATAL_FAILURE(open_server_row("18", "Участники"));
  ASSERT_TRUE(wait_for_event("dialog", "members", 10s, home));
  ASSERT_TRUE(click_text("moderation-19-members", left, FontFamily::bold, 15, "Борис Петров", BRIGHT, canvas));
  ASSERT_TRUE(wait_for_event("dialog", "user", 10s, home)) << "boris's card did not open";
  // The management buttons run past the window's height: the wheel brings them up.
  display.xdotool({"mousemove", std::to_string(px(left, NARROW_W / 2)), std::to_string(py(left, 400))});
  display.xdotool({"mousemove_relative", "1", "0"});
  for (int notch = 0; notch < 8; ++notch) {
    display.xdotool({"click", "5"});
    std::this_thread::sleep_for(60ms);
  }
  ASSERT_TRUE(click_text("moderation-20-card", left, FontFamily::bold, 14, "Исключить", BRIGHT, surface));
  ASSERT_TRUE(wait_for_event("dialog", "confirm", 10s, home));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(service->requests("kick").empty()) << "the kick left before the confirmation";
  ASSERT_TRUE(click_text("moderation-21-confirm", left, FontFamily::bold, 14, "Подтвердить", BRIGHT, CONFIRM_FILL));
  ASSERT_TRUE(service->wait_for_requests("kick", 1, 10s)) << "the service saw no kick";
  EXPECT_EQ(service->requests("kick").front().value("user", 0), service->user_id("boris"));
  EXPECT_TRUE(display.wait_for(
      "moderation-22-boris-kicked",
      [&](const Screenshot& s) {
        const auto now = s.at(px(right, FIRST_SPACE_X), py(right, FIRST_SPACE_Y));
        return std::abs(now.r - rail_before.r) + std::abs(now.g - rail_before.g) + std::abs(now.b - rail_before.b) > 40;
      },
      15s))
      << "boris's rail still shows the club";
}

}  // namespace e2e

namespace e2e {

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
  service->with_model([&](ServiceModel& model) {
    if (!model.moderation.bots.empty()) issued = model.moderation.bots.back().token;
  });
  ASSERT_FALSE(issued.empty());
  ASSERT_TRUE(click_text("moderation-33-key", left, FontFamily::bold, 14, "Скопировать токен", BRIGHT, strong));
  std::string copied;
  for (int attempt = 0; attempt < 50 && copied != issued; ++attempt) {
    copied = run_tool({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, display.env()).out;
    if (copied != issued) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(copied, issued) << "the clipboard does not hold the issued token";
  ASSERT_TRUE(click_text("moderation-34-copied", left, FontFamily::bold, 14, "Готово", BRIGHT, surface));
  EXPECT_TRUE(wait_for_event("dialog", "none", 10s, home));
}

}  // namespace e2e
