// Two real clients side by side on one private X display: the owner creates
// an open role that grants invitations in the role editor, the other member
// picks it and their side bar offers invitations; then the owner renames the
// server and gives it an icon through the file picker, which the other
// member's rail shows.
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <fstream>

#include "base/base64.h"
#include "client_on_desktop.h"

namespace e2e {
namespace {

// The first server's icon on the rail: below the home entry and the separator.
constexpr int FIRST_SPACE_X = 38, FIRST_SPACE_Y = 11 + 50 + 6 + 6 + 6 + 25;
// Where the side bar's server header sits.
constexpr int SERVER_HEADER_X = 160, SERVER_HEADER_Y = 30;
// The dialogs of width 420 and the wide settings page, centred in a 900 px window.
constexpr int NARROW_LEFT = (NARROW_W - 468) / 2 + 24, NARROW_RIGHT = NARROW_LEFT + 420;
// At the 900 px width the narrow dialogs span x 240 to 660: (900 - 468) / 2 + 24 = 240, plus 420.
// The page spans 44 to 856, and its middle, 450, splits it into the two columns that the searches
// below keep apart.
constexpr int PAGE_LEFT = (NARROW_W - 860) / 2 + 24, PAGE_RIGHT = PAGE_LEFT + 812, PAGE_MIDDLE = PAGE_LEFT + 406;
constexpr int DIALOG_TOP = 70, DIALOG_BOTTOM = WINDOW_H - 30;
constexpr Rgb NORMAL = rgb_of(0xDBDCE8);
// Flat and bright, so that a single pixel of the rail is enough to recognise the icon at the end
// of the test.
constexpr Rgb ICON_COLOUR{236, 112, 24};
// Bit 13, 8192 in decimal. The saved role's "grant" is compared with it for equality, so a role
// that grants a second right as well fails the test.
constexpr std::int64_t INVITES = 0x2000;

// The box has the size of the rendered text, not of the button or row around it. A box at x = 240
// with w = 100 has its centre at 290, which can go straight to click() with the same window.
struct Found {
  int x = 0, y = 0, w = 0, h = 0;  // window coordinates of the text's box
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

// Steps of the test speak in window coordinates; find() and click() add the window's origin, so
// the same numbers serve the left and the right client. wait_for_text() repeats find() on new
// screenshots until the text is there, and its result tells the next click where to go.
class RolesOnDesktop : public SideBySideClients {
 protected:
  void TearDown() override {
    SideBySideClients::TearDown();
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    if (!tools.empty()) std::filesystem::remove_all(tools, ignored);
  }

  // A folder with a stand-in file picker that always picks `picture`.
  std::filesystem::path fake_picker(const std::filesystem::path& picture) {
    // The random number keeps runs at the same time out of each other's folder. Only the last
    // folder is remembered in `tools` for TearDown, so this is meant to be called once per test.
    std::random_device rd;
    tools = std::filesystem::temp_directory_path() / ("kestrune-e2e-tools-" + std::to_string(rd()));
    std::filesystem::create_directories(tools);
    const auto script = tools / "zenity";
    // The script ignores its arguments and prints the path on a line of its own. The temporary
    // stream closes at the end of this statement, so the script is complete before it is made
    // executable; without that mode it could not be run as a program.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' '" << picture.string() << "'\n";
    ::chmod(script.c_str(), 0755);
    return tools;
  }

  // Signs a client in and places it at `x` at the narrow width.
  void sign_in_and_place(ChildProcess& process, const std::filesystem::path& dir, const std::vector<std::string>& env,
                         const std::string& other_window, const char* login, const char* password, int x,
                         std::string& id, WindowGeometry& at) {
    // An ASSERT in a helper only returns from that helper. This wrapper, here and around the calls
    // of sign_in_and_place(), passes the stop on, so that no step goes on with a window that was
    // never found.
    ASSERT_NO_FATAL_FAILURE(start_and_sign_in(process, dir, env, other_window, login, password,
                                              std::string("roles-") + login + ".log", id));
    ASSERT_TRUE(wait_for_event("screen", "main", 20s, dir)) << login << " did not sign in";
    ASSERT_NO_FATAL_FAILURE(place(id, x, at, NARROW_W, 700ms));
  }

  // Looks for `text` inside the window's rectangle and answers where it is
  // when it fits well.
  std::optional<Found> find(const Screenshot& shot, const WindowGeometry& w, FontFamily family, float size,
                            const std::string& text, int x0, int y0, int x1, int y1, Rgb colour, Rgb background,
                            double* error = nullptr) const {
    // The text is drawn with the given font and size and then looked for as a picture, so family,
    // size and both colours must match what the client draws. The far limits are reduced by the
    // mask's size because they bound the box's top left corner: with x1 = 660 and a text 100 px
    // wide, the last start is 560.
    const TextMask mask = render_text_mask(family, size, text);
    const TextMatch match =
        find_text_in(shot, mask, w.x + x0, w.y + y0, w.x + x1 - mask.width, w.y + y1 - mask.height, colour, background);
    // Set before the match is judged, so a caller learns the best fit even when nothing is
    // returned.
    if (error) *error = match.error;
    // Both conditions must hold: an error of 10 with only 0.4 of the ink hit is still no match.
    if (match.error > 14 || match.ink_hits < 0.5) return std::nullopt;
    return Found{match.x - w.x, match.y - w.y, mask.width, mask.height};
  }
  // Screenshots until the text shows, then answers where.
  std::optional<Found> wait_for_text(const std::string& name, const WindowGeometry& w, FontFamily family, float size,
                                     const std::string& text, int x0, int y0, int x1, int y1, Rgb colour,
                                     Rgb background, std::chrono::milliseconds timeout = 10s) {
    // The lambda writes to both by reference, so after a timeout they hold the result of the last
    // screenshot looked at, and `found` alone decides the outcome.
    std::optional<Found> found;
    double error = 0;
    display.wait_for(
        name,
        [&](const Screenshot& s) {
          found = find(s, w, family, size, text, x0, y0, x1, y1, colour, background, &error);
          return found.has_value();
        },
        timeout);
    // This failure does not stop the test. Callers therefore check the result with ASSERT_TRUE
    // before they use its position.
    if (!found) ADD_FAILURE() << "\"" << text << "\" did not show (best fit " << error << "), see " << name << ".png";
    return found;
  }
  void click(const WindowGeometry& w, int x, int y) { point_and_click(w.x + x, w.y + y); }

  std::filesystem::path tools;
};

}  // namespace

// Each part needs the one before: Boris can pick only a role that Alice has saved, and his invite
// row follows from that pick. Steps whose result a later step uses are asserted and end the test;
// the others are expectations and let it run on.
TEST_F(RolesOnDesktop, AnOpenRoleFromTheOwnerGivesTheMemberWhoPicksItTheInviteRowAndTheNewIconReachesTheirRail) {
  start_service();
  // The fixture's folder gives way to one made for Alice by the same helper as Boris's.
  std::filesystem::remove_all(home);
  home = make_home("alice");
  second_home = make_home("boris");
  // A picture for the server icon, in one bright colour so the rail shows it plainly.
  const auto picture =
      std::filesystem::temp_directory_path() / ("kestrune-e2e-icon-" + std::to_string(::getpid()) + ".png");
  {
    // 300 x 260 is neither square nor 192 px in either direction, so the size check on the sent
    // icon can pass only if the client has really reshaped the picture.
    std::vector<std::uint8_t> pixels(300 * 260 * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
      pixels[i] = ICON_COLOUR.r;
      pixels[i + 1] = ICON_COLOUR.g;
      pixels[i + 2] = ICON_COLOUR.b;
    }
    ASSERT_TRUE(stbi_write_png(picture.c_str(), 300, 260, 3, pixels.data(), 300 * 3));
  }
  std::vector<std::string> alice_env = client_env(home);
  // The folder goes in front of the old PATH, so a lookup of "zenity" by name finds the script
  // before an installed one. Only Alice's environment is changed.
  const std::string tools_dir = fake_picker(picture).string();
  for (auto& entry : alice_env)
    if (entry.rfind("PATH=", 0) == 0) entry = "PATH=" + tools_dir + ":" + entry.substr(5);

  ASSERT_NO_FATAL_FAILURE(sign_in_and_place(client, home, alice_env, "", LOGIN, PASSWORD, 0, left_window, left));
  // Alice's window id, filled in by the call above, is handed over as the other window, so this
  // order must stay.
  ASSERT_NO_FATAL_FAILURE(sign_in_and_place(second, second_home, client_env(second_home), left_window, "boris",
                                            "boris-pass-2", RIGHT_X, right_window, right));
  const Rgb panel = theme_rgb(ThemeRole::panel), canvas = theme_rgb(ThemeRole::canvas),
            strong = theme_rgb(ThemeRole::accent_strong), surface = theme_rgb(ThemeRole::surface);

  // Boris has no invite row before he holds the role.
  {
    const Screenshot shot = display.screenshot("roles-00-boris-before");
    EXPECT_FALSE(find(shot, right, FontFamily::bold, 14, "Пригласить друзей", 100, 60, 316, WINDOW_H - 60,
                      theme_rgb(ThemeRole::accent), theme_rgb(ThemeRole::hover)))
        << "the invite row shows before Boris holds the right";
  }

  // Alice: the server settings, "Роли и права", "Создать роль".
  activate(left_window, home);
  click(left, SERVER_HEADER_X, SERVER_HEADER_Y);
  // Events are waited for per home folder, which keeps a dialog opened by one client from being
  // taken for the other's.
  ASSERT_TRUE(wait_for_event("dialog", "space", 10s, home)) << "the server settings did not open";
  auto roles_row = wait_for_text("roles-01-settings", left, FontFamily::regular, 14, "Роли и права", PAGE_MIDDLE,
                                 DIALOG_TOP, PAGE_RIGHT, DIALOG_BOTTOM, NORMAL, panel);
  ASSERT_TRUE(roles_row);
  click(left, roles_row->cx(), roles_row->cy());
  ASSERT_TRUE(wait_for_event("dialog", "roles", 10s, home));
  auto create = wait_for_text("roles-02-list", left, FontFamily::bold, 14, "Создать роль", NARROW_LEFT, DIALOG_TOP,
                              NARROW_RIGHT, 500, BRIGHT, strong);
  ASSERT_TRUE(create);
  click(left, create->cx(), create->cy());
  ASSERT_TRUE(wait_for_event("dialog", "role_edit", 10s, home));

  // The role editor: the name, the open flag, "Приглашения" granted, saved.
  auto caption = wait_for_text("roles-03-editor", left, FontFamily::bold, 12, "Название", NARROW_LEFT, DIALOG_TOP,
                               NARROW_RIGHT, 300, MUTED, canvas);
  ASSERT_TRUE(caption);
  // The field has no text of its own to look for, so the click is measured from its caption: 60 px
  // in and 22 px below the caption's lower edge. The focus event then confirms that it hit before
  // anything is typed.
  click(left, caption->x + 60, caption->y + caption->h + 22);
  ASSERT_TRUE(wait_for_event("focus", "Название", 10s, home)) << "the name field did not take the keyboard";
  display.type("Куратор");
  auto section = wait_for_text("roles-04-named", left, FontFamily::regular, 15, "Отображение и получение роли",
                               NARROW_LEFT, DIALOG_TOP, NARROW_RIGHT, 500, NORMAL, strong);
  ASSERT_TRUE(section);
  click(left, section->cx(), section->cy());
  auto open_switch =
      wait_for_text("roles-05-flags", left, FontFamily::regular, 14, "Любой участник может выбрать эту роль",
                    NARROW_LEFT, DIALOG_TOP, NARROW_RIGHT, 600, NORMAL, canvas);
  ASSERT_TRUE(open_switch);
  click(left, open_switch->cx(), open_switch->cy());
  // An open role adds a warning and the newcomers' switch above the tabs: the
  // tabs are looked for once they have moved down, or the click lands on that switch.
  ASSERT_TRUE(wait_for_text("roles-05b-open", left, FontFamily::regular, 14, "Выдавать новичкам при входе", NARROW_LEFT,
                            DIALOG_TOP, NARROW_RIGHT, 600, NORMAL, canvas));
  auto tab = wait_for_text("roles-06-opened", left, FontFamily::bold, 13, "Сервер", NARROW_LEFT, DIALOG_TOP,
                           NARROW_RIGHT, DIALOG_BOTTOM, MUTED, canvas);
  ASSERT_TRUE(tab);
  click(left, tab->cx(), tab->cy());
  auto invites = wait_for_text("roles-07-server-tab", left, FontFamily::regular, 14, "Приглашения", NARROW_LEFT,
                               DIALOG_TOP, NARROW_LEFT + 200, DIALOG_BOTTOM, NORMAL, canvas);
  ASSERT_TRUE(invites);
  // The search is held to the row of "Приглашения", 12 px above and below its text: a row at y =
  // 400 with h = 14 gives 388 to 426. A "Да" found in another row would grant a different right.
  auto yes = wait_for_text("roles-07-server-tab", left, FontFamily::regular, 13, "Да", NARROW_RIGHT - 180,
                           invites->y - 12, NARROW_RIGHT, invites->y + invites->h + 12, MUTED, surface);
  ASSERT_TRUE(yes);
  click(left, yes->cx(), yes->cy());
  // The counts are part of the text looked for, so this waits until the editor has taken the click
  // as one grant and no denial.
  auto summary = wait_for_text("roles-08-granted", left, FontFamily::regular, 12,
                               "Разрешено 1   ·   запрещено 0   ·   по умолчанию 23", NARROW_LEFT, DIALOG_TOP,
                               NARROW_RIGHT, DIALOG_BOTTOM, MUTED, canvas);
  ASSERT_TRUE(summary) << "the grant did not register";
  auto save = wait_for_text("roles-08-granted", left, FontFamily::bold, 14, "Сохранить роль", NARROW_LEFT, summary->y,
                            NARROW_RIGHT, DIALOG_BOTTOM, BRIGHT, strong);
  ASSERT_TRUE(save);
  click(left, save->cx(), save->cy());
  ASSERT_TRUE(service->wait_for_requests("role_save", 1, 10s)) << "the service saw no role_save";
  const json saved = service->requests("role_save").front();
  // The defaults here are values that would fail: a request without "grant" or "deny" yields -1,
  // and one without "open" yields null, so a missing field is not mistaken for a correct one.
  EXPECT_EQ(saved.value("grant", -1), INVITES) << saved.dump();
  EXPECT_EQ(saved.value("deny", -1), 0);
  EXPECT_EQ(saved.value("name", ""), "Куратор");
  EXPECT_EQ(saved.value("open", json()), true);
  EXPECT_EQ(saved.value("priority", 0), 1);
  EXPECT_EQ(saved.value("space", 0), 1);
  ASSERT_TRUE(wait_for_event("dialog", "none", 10s, home));

  // Boris: the server settings, "Выбрать роли", the box of "Куратор".
  activate(right_window, second_home);
  click(right, SERVER_HEADER_X, SERVER_HEADER_Y);
  ASSERT_TRUE(wait_for_event("dialog", "space", 10s, second_home));
  auto pick_row = wait_for_text("roles-09-boris-settings", right, FontFamily::regular, 14, "Выбрать роли", PAGE_LEFT,
                                DIALOG_TOP, PAGE_MIDDLE, DIALOG_BOTTOM, NORMAL, panel);
  ASSERT_TRUE(pick_row);
  click(right, pick_row->cx(), pick_row->cy());
  ASSERT_TRUE(wait_for_event("dialog", "role_pick", 10s, second_home));
  // ImU32 is taken apart with red in the lowest byte: 0xFF3366CC would give red 0xCC, green 0x66
  // and blue 0x33, and the top byte, alpha, is dropped.
  const ImU32 curator_colour = MEMBER_COLORS[3];
  const Rgb curator{static_cast<int>(curator_colour & 0xFF), static_cast<int>((curator_colour >> 8) & 0xFF),
                    static_cast<int>((curator_colour >> 16) & 0xFF)};
  auto curator_box = wait_for_text("roles-10-pick", right, FontFamily::bold, 15, "Куратор", NARROW_LEFT, DIALOG_TOP,
                                   NARROW_RIGHT, DIALOG_BOTTOM, curator, canvas);
  ASSERT_TRUE(curator_box);
  // The box to tick lies left of the name, hence 16 px before the text's start. The click alone
  // sends role_pick; Escape afterwards only closes the dialog.
  click(right, curator_box->x - 16, curator_box->cy());
  ASSERT_TRUE(service->wait_for_requests("role_pick", 1, 10s)) << "the service saw no role_pick";
  EXPECT_EQ(service->requests("role_pick").front().value("remove", true), false);
  display.key("Escape");
  ASSERT_TRUE(wait_for_event("dialog", "none", 10s, second_home));
  // Same font, area and colours as in the check before the role existed, so the two results differ
  // only by what Boris's client draws.
  const auto invite_row =
      wait_for_text("roles-11-boris-invite", right, FontFamily::bold, 14, "Пригласить друзей", 100, 60, 316,
                    WINDOW_H - 60, theme_rgb(ThemeRole::accent), theme_rgb(ThemeRole::hover), 15s);
  EXPECT_TRUE(invite_row) << "Boris's side bar does not offer invitations";

  // Alice renames the server and picks its icon through the file picker.
  activate(left_window, home);
  click(left, SERVER_HEADER_X, SERVER_HEADER_Y);
  ASSERT_TRUE(wait_for_event("dialog", "space", 10s, home));
  auto icon_row = wait_for_text("roles-12-settings-again", left, FontFamily::regular, 14, "Выбрать значок", PAGE_LEFT,
                                DIALOG_TOP, PAGE_MIDDLE, DIALOG_BOTTOM, NORMAL, panel);
  ASSERT_TRUE(icon_row);
  click(left, icon_row->cx(), icon_row->cy());
  auto name_caption = wait_for_text("roles-13-icon-picked", left, FontFamily::bold, 12, "Название", PAGE_LEFT,
                                    icon_row->y, PAGE_MIDDLE, DIALOG_BOTTOM, MUTED, panel);
  ASSERT_TRUE(name_caption);
  click(left, name_caption->x + 60, name_caption->y + name_caption->h + 22);
  ASSERT_TRUE(wait_for_event("focus", "Название", 10s, home));
  // The field already holds the server's present name, which must go first, as the request is
  // compared with the new name exactly.
  display.key("ctrl+a");
  display.key("BackSpace");
  display.type("Кестрел 2");
  auto save_space = wait_for_text("roles-14-renamed", left, FontFamily::bold, 14, "Сохранить изменения", PAGE_LEFT,
                                  name_caption->y, PAGE_MIDDLE, DIALOG_BOTTOM, BRIGHT, strong);
  ASSERT_TRUE(save_space);
  click(left, save_space->cx(), save_space->cy());
  ASSERT_TRUE(service->wait_for_requests("space", 1, 10s)) << "the service saw no space request";
  const json renamed = service->requests("space").front();
  EXPECT_EQ(renamed.value("name", ""), "Кестрел 2");
  const auto jpeg = decode_base64(renamed.value("icon", ""));
  ASSERT_TRUE(jpeg) << "the icon is not Base64";
  // Makes sure that the two bytes read next exist.
  ASSERT_GT(jpeg->size(), 3u);
  EXPECT_EQ((*jpeg)[0], 0xFF);
  EXPECT_EQ((*jpeg)[1], 0xD8) << "the icon is not a JPEG";
  int w = 0, h = 0, channels = 0;
  // The first two bytes only mark the start of a JPEG; decoding shows that the rest is a readable
  // picture and yields its size. The pixels themselves are not needed and are freed at once.
  stbi_uc* decoded = stbi_load_from_memory(jpeg->data(), static_cast<int>(jpeg->size()), &w, &h, &channels, 3);
  ASSERT_NE(decoded, nullptr);
  stbi_image_free(decoded);
  EXPECT_EQ(w, 192);
  EXPECT_EQ(h, 192);

  // Boris's rail shows the new icon.
  const auto rail = display.wait_for(
      "roles-15-boris-rail",
      [&](const Screenshot& s) {
        // One pixel at the icon's centre, 38 px right of and 104 px below the window's origin. The
        // tolerance of 14 leaves room for the small colour shifts of JPEG and scaling.
        return near(s.at(right.x + FIRST_SPACE_X, right.y + FIRST_SPACE_Y), ICON_COLOUR, 14);
      },
      15s);
  EXPECT_TRUE(rail) << "Boris's rail does not show the new icon";
  // The picture lies beside the tools folder, not in it, so TearDown does not remove it.
  std::error_code ignored;
  std::filesystem::remove(picture, ignored);
}

}  // namespace e2e
