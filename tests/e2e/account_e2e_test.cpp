// The account and people screens of the real client on a private X display
// against the loopback service: a join link from the command line, a new
// group conversation, a picked avatar, and the second factor set up from
// the QR code on screen (read back with zbarimg) and used at the next sign-in
// with codes computed by oathtool. Every state is kept as a screenshot among
// the test artifacts ("account-*.png").
#include <stb/stb_image.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "client_on_desktop.h"
#include "service_account.h"

namespace {
using namespace e2e;

// The dialogs' content column: 420 px wide around the window's middle.
constexpr int DIALOG_LEFT = WINDOW_W / 2 - 210;
// Left inside the column, where buttons and fields have no text.
constexpr int PROBE_X = DIALOG_LEFT + 6;
constexpr int BUTTON_H = 38;

struct Band {
  int top = 0, bottom = 0;
  int middle() const { return (top + bottom) / 2; }
};

class AccountOnDesktop : public ClientOnDesktop {
 protected:
  // The vertical runs of one colour at window column x, at least `min_length` long.
  std::vector<Band> runs(const Screenshot& shot, int x, Rgb colour, int min_length, int tolerance = 4) const {
    std::vector<Band> out;
    int start = -1;
    for (int y = 0; y <= WINDOW_H; ++y) {
      const bool in = y < WINDOW_H && near(shot.at(sx(x), sy(y)), colour, tolerance);
      if (in && start < 0) start = y;
      if (!in && start >= 0) {
        if (y - start >= min_length) out.push_back({start, y});
        start = -1;
      }
    }
    return out;
  }
  std::vector<Band> buttons(const Screenshot& shot, ThemeRole fill) const {
    return runs(shot, PROBE_X, theme_rgb(fill), BUTTON_H - 2);
  }
  std::vector<Band> fields(const Screenshot& shot) const {
    return runs(shot, PROBE_X + 2, theme_rgb(ThemeRole::background), 30);
  }
  // Waits for a dialog showing at least `strong` strong-accent buttons,
  // `surface` surface buttons and `field_count` fields.
  std::optional<Screenshot> wait_for_dialog(const std::string& name, std::size_t strong, std::size_t surface,
                                            std::size_t field_count, std::chrono::milliseconds timeout = 15s) {
    // The pointer rests on the dialog's title, away from every button.
    display.xdotool({"mousemove", "--sync", std::to_string(sx(WINDOW_W / 2)), std::to_string(sy(52))});
    return display.wait_for(
        name,
        [&](const Screenshot& s) {
          return buttons(s, ThemeRole::accent_strong).size() >= strong &&
                 buttons(s, ThemeRole::surface).size() >= surface && fields(s).size() >= field_count;
        },
        timeout);
  }
  void click_run(const Band& run, int x = PROBE_X + 40) { display.click(sx(x), sy(run.middle())); }
  void type_into(const Band& field, const std::string& caption, const std::string& text) {
    display.click(sx(WINDOW_W / 2), sy(field.middle()));
    ASSERT_TRUE(wait_for_event("focus", caption, 10s)) << "the field \"" << caption << "\" did not take the keyboard";
    display.key("ctrl+a");
    display.key("BackSpace");
    display.type(text);
  }

  void sign_in(const char* login, const char* password) {
    ASSERT_NO_FATAL_FAILURE(fill_form(login, password));
    display.key("Return");
    ASSERT_TRUE(wait_for_event("screen", "main", 20s)) << login << " did not sign in";
  }

  void start_client_with(const std::vector<std::string>& arguments,
                         std::vector<std::pair<std::string, std::string>> extra = {}) {
    std::vector<std::string> argv{KESTRUNE_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = client_env(home);
    for (auto& [key, value] : extra) {
      std::erase_if(env, [&](const std::string& e) { return e.rfind(key + "=", 0) == 0; });
      env.push_back(key + "=" + value);
    }
    client = ChildProcess(argv, env, artifacts_folder() / "client.log");
    const auto found = display.find_window("Kestrune", 20s);
    ASSERT_TRUE(found) << "no window titled Kestrune";
    window = *found;
    const auto g = display.geometry(window);
    ASSERT_TRUE(g);
    origin = *g;
    activate(window);
  }

  std::int64_t uid(const char* login) const { return service->user_id(login); }

  // Opens the settings with the gear of the user panel, then its account page, and presses the first
  // button of the security block ("Подключить двухфакторный вход").
  void open_security_block() {
    display.click(sx(295), sy(WINDOW_H - 50));
    // The settings open on the voice page; the account page is the first tab.
    std::this_thread::sleep_for(700ms);
    display.click(sx((WINDOW_W - 988) / 2 + 100), sy((WINDOW_H - 720) / 2 + 126));
    std::optional<Band> first;
    int column = 0;
    const auto shown = display.wait_for(
        "account-30-settings",
        [&](const Screenshot& s) {
          for (int x = 150; x < WINDOW_W - 150; x += 4) {
            const auto found = runs(s, x, theme_rgb(ThemeRole::surface), BUTTON_H - 2);
            if (found.size() >= 3 && found[0].bottom - found[0].top <= BUTTON_H + 2) {
              first = found[0];
              column = x;
              return true;
            }
          }
          return false;
        },
        15s);
    ASSERT_TRUE(shown && first) << "no security block in the settings";
    display.click(sx(column + 20), sy(first->middle()));
  }

  // The y of the rail's "plus" glyph, drawn in `colour`; -1 when not found.
  int plus_y(const Screenshot& shot, Rgb colour) const {
    int sum = 0, n = 0;
    for (int y = 60; y < WINDOW_H - 10; ++y)
      for (int x = 20; x < 56; ++x)
        if (near(shot.at(sx(x), sy(y)), colour, 12)) sum += y, ++n;
    return n > 10 ? sum / n : -1;
  }
};

// Pixels of the screenshot `name` read by zbarimg: the text of the QR codes on screen.
std::string read_qr(const std::string& name) {
  const auto file = artifacts_folder() / (name + ".png");
  ToolResult read = run_tool({"/usr/bin/zbarimg", "--quiet", "--raw", file.string()}, environment_with({}));
  // The tool's own remarks share the output: keep the code's line.
  const auto start = read.out.find("otpauth://");
  if (start == std::string::npos) return read.out;
  return read.out.substr(start, read.out.find('\n', start) - start);
}

std::string oathtool_code(const std::string& secret) {
  ToolResult code = run_tool({"/usr/bin/oathtool", "--totp", "-b", secret}, environment_with({}));
  std::string text = code.out;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Sleeps into the next 30-second step, so that the code shown there was never used.
void wait_for_next_step() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto into = std::chrono::duration_cast<std::chrono::milliseconds>(now) % 30000;
  std::this_thread::sleep_for(30000ms - into + 1500ms);
}
}  // namespace

TEST_F(AccountOnDesktop, AJoinLinkOnTheCommandLineFillsTheCodeAndJoiningAddsTheServer) {
  start_service();
  ASSERT_NO_FATAL_FAILURE(start_client_with({"kestrune://join/GameNight202"}));
  ASSERT_NO_FATAL_FAILURE(sign_in("vera", "vera-pass-3"));
  // "new": create (field, strong button), then join (field, surface button).
  const auto dialog = wait_for_dialog("account-01-join-dialog", 1, 1, 2);
  ASSERT_TRUE(dialog) << "the dialog of the join link did not show";
  const auto code_field = fields(*dialog)[1];
  {
    const TextMask mask = render_text_mask(FontFamily::regular, 15, "GameNight202");
    const TextMatch found = find_text_in(*dialog, mask, sx(DIALOG_LEFT), sy(code_field.top), sx(DIALOG_LEFT + 60),
                                         sy(code_field.bottom) - mask.height, BRIGHT, theme_rgb(ThemeRole::background));
    EXPECT_LT(found.error, 14.0) << "the code field does not show the link's code";
  }
  // The rail behind the backdrop: the plus sits under vera's one server.
  const Rgb dimmed{0x50 * 85 / 255, 0xD7 * 85 / 255, 0xA1 * 85 / 255};
  const int plus_before = plus_y(*dialog, dimmed);
  click_run(buttons(*dialog, ThemeRole::surface).back());
  ASSERT_TRUE(service->wait_for_requests("join", 1, 10s));
  EXPECT_EQ(service->requests("join").front(), json({{"t", "join"}, {"code", "GameNight202"}}));
  const auto joined = display.wait_for(
      "account-02-joined", [&](const Screenshot& s) { return plus_y(s, rgb_of(0x50D7A1)) > plus_before + 30; }, 15s);
  ASSERT_TRUE(joined) << "the rail did not grow by one server; plus at " << plus_before << " and then "
                      << plus_y(display.screenshot("account-02-joined"), rgb_of(0x50D7A1));
}

TEST_F(AccountOnDesktop, AliceCreatesAGroupWithBorisAndVera) {
  start_service();
  ASSERT_NO_FATAL_FAILURE(start_client());
  ASSERT_NO_FATAL_FAILURE(sign_in(LOGIN, PASSWORD));
  const auto home = display.wait_for(
      "account-10-home", [&](const Screenshot& s) { return shows_main_layout(s); }, 15s);
  ASSERT_TRUE(home);
  std::this_thread::sleep_for(1000ms);
  const Screenshot side = display.screenshot("account-10-home");
  const TextMask row = render_text_mask(FontFamily::regular, 14, "Новая беседа");
  const TextMatch entry = find_text_in(side, row, sx(90), sy(90), sx(312) - row.width, sy(300) - row.height,
                                       rgb_of(0xDBDCE8), theme_rgb(ThemeRole::panel));
  ASSERT_LT(entry.error, 16.0) << "no row \"Новая беседа\" in the side bar";
  display.click(entry.x + row.width / 2, entry.y + row.height / 2);

  // The name field, two friends to tick and the disabled "Создать беседу".
  const auto form = wait_for_dialog("account-11-group-form", 0, 0, 1);
  ASSERT_TRUE(form) << "the group form did not show";
  const Band name_field = fields(*form)[0];
  // The check boxes: squares of the fields' colour at the column's left edge, below the name.
  std::vector<Band> ticks;
  for (const Band& band : runs(*form, DIALOG_LEFT + 8, theme_rgb(ThemeRole::background), 14, 3))
    if (band.top > name_field.bottom && band.bottom - band.top <= 34) ticks.push_back(band);
  ASSERT_GE(ticks.size(), 2u) << "no two check boxes";
  display.click(sx(DIALOG_LEFT + 10), sy(ticks[0].middle()));
  std::this_thread::sleep_for(300ms);
  display.click(sx(DIALOG_LEFT + 10), sy(ticks[1].middle()));
  ASSERT_NO_FATAL_FAILURE(type_into(name_field, "Название", "Вечерний кооп"));
  const auto ready = wait_for_dialog("account-12-group-ready", 1, 0, 1);
  ASSERT_TRUE(ready) << "\"Создать беседу\" did not become available";
  click_run(buttons(*ready, ThemeRole::accent_strong).back());

  ASSERT_TRUE(service->wait_for_requests("group", 1, 10s)) << "the service saw no group request";
  EXPECT_EQ(service->requests("group").front(),
            json({{"t", "group"}, {"users", {uid("boris"), uid("vera")}}, {"name", "Вечерний кооп"}}));
  // The new conversation is open and listed with its name.
  const TextMask listed = render_text_mask(FontFamily::bold, 15, "Вечерний кооп");
  const auto shown = display.wait_for(
      "account-13-group-listed",
      [&](const Screenshot& s) {
        return find_text_in(s, listed, sx(90), sy(100), sx(312) - listed.width, sy(600) - listed.height,
                            rgb_of(0xDBDCE8), theme_rgb(ThemeRole::selected))
                   .error < 16.0;
      },
      15s);
  EXPECT_TRUE(shown) << "the side bar does not list \"Вечерний кооп\"";
}

TEST_F(AccountOnDesktop, APickedPictureBecomesTheAvatarAsASmallJpeg) {
  // A fake zenity that answers with a picture of one distinct colour.
  const auto bin = home / "bin";
  std::filesystem::create_directories(bin);
  const auto picture = home / "pick.png";
  ASSERT_EQ(
      run_tool({"/usr/bin/convert", "-size", "640x480", "xc:#E0A030", picture.string()}, environment_with({})).status,
      0);
  {
    std::ofstream script(bin / "zenity");
    script << "#!/bin/sh\necho '" << picture.string() << "'\n";
  }
  std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
  start_service();
  ASSERT_NO_FATAL_FAILURE(start_client_with(
      {}, {{"PATH", bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")}}));
  ASSERT_NO_FATAL_FAILURE(sign_in(LOGIN, PASSWORD));
  ASSERT_TRUE(display.wait_for(
      "account-20-main", [&](const Screenshot& s) { return shows_main_layout(s); }, 15s));
  display.click(sx(160), sy(WINDOW_H - 50));  // the own user panel
  const auto editor = wait_for_dialog("account-21-profile", 1, 1, 3);
  ASSERT_TRUE(editor) << "the profile editor did not show";
  click_run(buttons(*editor, ThemeRole::surface).front());  // "Аватар / GIF"
  std::this_thread::sleep_for(1500ms);
  const auto picked = wait_for_dialog("account-22-picked", 1, 1, 3);
  ASSERT_TRUE(picked);
  click_run(buttons(*picked, ThemeRole::accent_strong).back());  // "Сохранить профиль"

  ASSERT_TRUE(service->wait_for_requests("profile", 1, 10s)) << "the service saw no profile";
  const json saved = service->requests("profile").front();
  const auto bytes = decode_base64(saved.value("avatar", ""));
  ASSERT_TRUE(bytes) << "the avatar is not Base64";
  EXPECT_LT(bytes->size(), 49000u);
  ASSERT_GE(bytes->size(), 2u);
  EXPECT_EQ((*bytes)[0], 0xFF);
  EXPECT_EQ((*bytes)[1], 0xD8);
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes->data(), static_cast<int>(bytes->size()), &w, &h, &channels, 3);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 224);
  EXPECT_EQ(h, 224);
  stbi_image_free(pixels);
  EXPECT_EQ(saved.value("space", -1), 0);
  EXPECT_EQ(saved.value("name", ""), SHOWN_NAME);

  // The user panel's avatar (34 px around (108, panel top + 30)) shows the picture.
  const auto panel = display.wait_for(
      "account-23-panel",
      [&](const Screenshot& s) {
        const auto p = s.at(sx(108), sy(WINDOW_H - 50));
        return near(p, rgb_of(0xE0A030), 14);
      },
      15s);
  EXPECT_TRUE(panel) << "the user panel does not show the picked avatar";
}

TEST_F(AccountOnDesktop, TwoFactorSetUpFromTheQrCodeThenASignInAsksForAFreshCode) {
  start_service();
  ASSERT_NO_FATAL_FAILURE(start_client());
  ASSERT_NO_FATAL_FAILURE(sign_in(LOGIN, PASSWORD));
  ASSERT_TRUE(display.wait_for(
      "account-30-main", [&](const Screenshot& s) { return shows_main_layout(s); }, 15s));
  ASSERT_NO_FATAL_FAILURE(open_security_block());

  // "factor_check": the password, then "Продолжить".
  const auto check = wait_for_dialog("account-31-factor-check", 1, 0, 1);
  ASSERT_TRUE(check) << "the password check did not show";
  ASSERT_NO_FATAL_FAILURE(type_into(fields(*check)[0], "Текущий пароль", PASSWORD));
  click_run(buttons(*check, ThemeRole::accent_strong).back());
  ASSERT_TRUE(service->wait_for_requests("factor_begin", 1, 10s));
  EXPECT_EQ(service->requests("factor_begin").front(),
            json({{"t", "factor_begin"}, {"password", PASSWORD}, {"otp", ""}}));

  // "factor_setup": the QR code on screen carries the secret the service issued.
  const auto setup = wait_for_dialog("account-32-factor-setup", 1, 1, 1);
  ASSERT_TRUE(setup) << "the set-up dialog did not show";
  std::string issued;
  service->with_model([&](ServiceModel& model) { issued = model.user_by_login(LOGIN)->totp_pending; });
  ASSERT_FALSE(issued.empty());
  EXPECT_EQ(read_qr("account-32-factor-setup"),
            "otpauth://totp/Kestrune:alice?secret=" + issued + "&issuer=Kestrune&algorithm=SHA1&digits=6&period=30");
  ASSERT_NO_FATAL_FAILURE(type_into(fields(*setup).back(), "Код подтверждения", oathtool_code(issued)));
  click_run(buttons(*setup, ThemeRole::accent_strong).back());
  ASSERT_TRUE(service->wait_for_requests("factor_confirm", 1, 10s));

  // "factor_codes": copied with the button, read back from the clipboard.
  // Their frame is one tall band of the darkest colour.
  const auto codes = display.wait_for(
      "account-33-factor-codes",
      [&](const Screenshot& s) {
        const auto bands = runs(s, PROBE_X + 2, theme_rgb(ThemeRole::background), 150);
        return bands.size() == 1 && buttons(s, ThemeRole::surface).size() == 1;
      },
      15s);
  ASSERT_TRUE(codes) << "the backup codes did not show";
  click_run(buttons(*codes, ThemeRole::surface).back());
  std::this_thread::sleep_for(500ms);
  const ToolResult clipboard =
      run_tool({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, display.env());
  std::vector<std::string> lines;
  {
    std::string line;
    for (char c : clipboard.out + "\n") {
      if (c == '\n') {
        if (!line.empty()) lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
  }
  ASSERT_EQ(lines.size(), BACKUP_CODE_COUNT) << clipboard.out;
  EXPECT_EQ(clipboard.out.back(), lines.back().back()) << "a trailing line feed was copied";
  service->with_model([&](ServiceModel& model) {
    const ServiceUser& alice = *model.user_by_login(LOGIN);
    EXPECT_EQ(alice.totp_secret, issued);
    for (const auto& code : lines) {
      bool issued_code = false;
      for (const auto& kept : alice.backup_codes) issued_code |= secret_matches(kept, code);
      EXPECT_TRUE(issued_code) << code;
    }
  });
  click_run(buttons(*codes, ThemeRole::accent_strong).back());  // "Готово"

  // Signed out (the stored session gone) and in again: the code is asked for.
  client.stop();
  std::filesystem::remove(home / "Kestrune2" / "session.bin");
  service->clear_received();
  ASSERT_NO_FATAL_FAILURE(start_client());
  ASSERT_NO_FATAL_FAILURE(fill_form(LOGIN, PASSWORD));
  display.key("Return");
  ASSERT_TRUE(service->wait_for_requests("login", 1, 10s));
  const auto asked = display.wait_for(
      "account-34-code-asked", [&](const Screenshot& s) { return field_rows(s).size() >= 3; }, 15s);
  ASSERT_TRUE(asked) << "the sign-in form did not ask for the code";
  // The code of the set-up is spent: wait for the next one.
  wait_for_next_step();
  // The refused password was forgotten with the refusal: typed again with the code.
  const auto rows = field_rows(*asked);
  ASSERT_NO_FATAL_FAILURE(type_into_field(rows[1], "Пароль", PASSWORD, {}));
  ASSERT_NO_FATAL_FAILURE(type_into_field(rows[2], "Код 2FA или резервный код", oathtool_code(issued), {}));
  display.key("Return");
  const bool signed_in = wait_for_event("screen", "main", 20s);
  const auto logins = service->requests("login");
  ASSERT_TRUE(signed_in) << "a fresh code did not sign in; the last sign-in: " << logins.back().dump();
  ASSERT_GE(logins.size(), 2u);
  EXPECT_EQ(logins.back().value("otp", "").size(), 6u);
}
