/*
 * Covers account security from reading the server's security object, through the authenticator
 * link and its QR picture, to the dialogs that send passwords and codes. The first tests call the
 * helpers directly. The AccountDialogs tests open a dialog, fill the app's fields, click in a
 * headless frame and compare the messages from sent(), then check that passwords and codes have
 * been wiped. Clicks are aimed at positions found by colour in the last drawn frame, so a dialog
 * must be drawn before it can be pressed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "app/app_fixture.h"
#include "app/dialog_host.h"
#include "app/dispatcher.h"
#include "dialogs/account_security.h"
#include "dialogs/dialog_layer.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

namespace {
// Counts how textures were made, to see the QR code's sampling.
class SamplingHost final : public TextureHost {
 public:
  // The pixels are ignored. Ids start at 1, because last is raised before it is used.
  Texture create(const std::uint8_t*, int width, int height) override { return {++last, width, height}; }
  Texture create_pixelated(const std::uint8_t*, int width, int height) override {
    ++pixelated;
    return {++last, width, height};
  }
  void update(Texture& texture, const std::uint8_t*, int width, int height) override {
    texture.width = width;
    texture.height = height;
  }
  void destroy(const Texture&) override {}
  std::uint64_t last = 0;
  int pixelated = 0;
};

// Every byte the toolkit keeps of edited text, as one string.
std::string toolkit_text_copies() {
  ImGuiContext& g = *GImGui;
  std::string out;
  auto add = [&](const auto& items) {
    // Reads up to Capacity and not Size, since an emptied ImVector keeps its old bytes in memory,
    // and those are what a wipe has to reach.
    out.append(reinterpret_cast<const char*>(items.Data), static_cast<std::size_t>(items.Capacity) * sizeof(items[0]));
  };
  add(g.InputTextState.TextA);
  add(g.InputTextState.InitialTextA);
  add(g.InputTextDeactivatedState.TextA);
  // These buffers hold wide characters, so each is cut to its low seven bits to make the result
  // searchable. That works for ASCII text, such as the password typed in the test, but garbles
  // other letters.
  for (int i = 0; i < g.InputTextState.TextW.Capacity; ++i)
    out.push_back(static_cast<char>(g.InputTextState.TextW.Data[i] & 0x7F));
  // The undo history keeps characters that were edited away. The whole array is read, whichever
  // part is in use.
  const auto& undo = g.InputTextState.Stb.undostate;
  for (auto c : undo.undo_char) out.push_back(static_cast<char>(c & 0x7F));
  return out;
}
}  // namespace

TEST(AccountSecurity, ReadsTheSecurityObjectByTheStrictRules) {
  // A value of the wrong type counts as missing and is not converted: 1 is not true, "4" is not 4
  // and 2.5 is not cut to 2. An integer is taken as it is, even -3.
  struct Case {
    Json security;
    bool mfa;
    std::int64_t backups;
    bool recovery;
  } cases[] = {
      {Json(), false, 0, false},
      {Json{{"mfa", true}, {"backups", -3}, {"recovery", true}}, true, -3, true},
      {Json{{"mfa", "yes"}, {"backups", 2.5}}, false, 0, false},
      {Json{{"mfa", 1}, {"backups", "4"}, {"recovery", 1}}, false, 0, false},
  };
  for (const auto& c : cases) {
    const SecurityView view = read_security(c.security);
    EXPECT_EQ(view.mfa, c.mfa) << c.security;
    EXPECT_EQ(view.backups, c.backups) << c.security;
    EXPECT_EQ(view.recovery, c.recovery) << c.security;
  }
}

TEST(AccountSecurity, TheAuthenticatorLinkEscapesLabelAndSecret) {
  EXPECT_EQ(totp_provisioning_uri("alice", "JBFHX9CSUMMI2IFV"),
            "otpauth://totp/Kestrune:alice?secret=JBFHX9CSUMMI2IFV&issuer=Kestrune&algorithm=SHA1&digits=6&period=30");
  // A label or secret can no longer add parameters or change the issuer.
  EXPECT_EQ(totp_provisioning_uri("a b&issuer=Evil", "AB=C?"),
            "otpauth://totp/Kestrune:a%20b%26issuer%3DEvil?secret=AB%3DC%3F&issuer=Kestrune&algorithm=SHA1&digits=6&"
            "period=30");
  // Letters, digits and - . _ ~ stay as they are. Everything else is encoded byte by byte, so the
  // two UTF-8 bytes of "В" become %D0%92.
  EXPECT_EQ(percent_encoded("Вера:x/y~z_1.2-3"), "%D0%92%D0%B5%D1%80%D0%B0%3Ax%2Fy~z_1.2-3");
}

TEST(AccountSecurity, QrPictureReadsBackAsTheLink) {
  // The secret comes first here and the label second, the reverse of totp_provisioning_uri.
  auto image = totp_qr_image("JBFHX9CSUMMI2IFV", "вера");
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, image->height);
  // The light border is 4 modules on each side, 8 in all. QR codes measure 21, 25, 29 and so on
  // modules, hence the remainder check.
  const int n = image->width - 8;
  EXPECT_EQ((n - 21) % 4, 0) << "not a QR code size";
  // Each module is one RGBA pixel, and its red byte is enough to tell black from white.
  auto dark = [&](int x, int y) { return image->rgba[(static_cast<std::size_t>(y) * image->width + x) * 4] == 0; };
  for (int i = 0; i < image->width; ++i) {
    EXPECT_FALSE(dark(i, 0) || dark(0, i) || dark(i, 3) || dark(3, i)) << "quiet zone at " << i;
  }
  // The pattern is 7 modules wide and starts after the border, so it runs from 4 to 10; (5, 5)
  // lies in its light ring.
  EXPECT_TRUE(dark(4, 4) && dark(10, 10) && !dark(5, 5));  // the top-left finder pattern

  // Read back by a real reader, scaled up four times.
  const auto file = std::filesystem::temp_directory_path() / ("qr-" + std::to_string(::getpid()) + ".pgm");
  {
    // The enclosing block closes the stream, so the whole picture is written out before the reader
    // opens it.
    std::ofstream out(file, std::ios::binary);
    const int scale = 4, side = image->width * scale;
    // The header of a binary greyscale PGM: width, height and the largest value, then one byte per
    // pixel.
    out << "P5\n" << side << " " << side << "\n255\n";
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) out.put(static_cast<char>(dark(x / scale, y / scale) ? 0 : 255));
  }
  std::string decoded;
  // Without zbarimg on the machine, decoded stays empty and the comparison at the end fails; the
  // test is not skipped.
  if (FILE* pipe = popen(("zbarimg --quiet --raw '" + file.string() + "' 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) decoded.append(buffer, got);
    pclose(pipe);
  }
  std::filesystem::remove(file);
  while (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
  EXPECT_EQ(decoded, totp_provisioning_uri("вера", "JBFHX9CSUMMI2IFV"));
}

TEST(AccountSecurity, ExplanationsAndCodesFollowTheData) {
  // The string_view makes this compare the text and not two addresses. factor_replace shares its
  // explanation with unknown commands.
  EXPECT_EQ(std::string_view(factor_explanation("factor_replace")), factor_explanation("anything else"));
  EXPECT_NE(std::string_view(factor_explanation("factor_begin")), factor_explanation("factor_disable"));
  EXPECT_EQ(joined_codes(Json{{"codes", {"a", "b"}}}), "a\nb");
  // Entries that are not strings are left out without an empty line in their place; if codes is
  // not an array, the result is empty.
  EXPECT_EQ(joined_codes(Json{{"codes", {1, "x", nullptr, "y"}}}), "x\ny");
  EXPECT_EQ(joined_codes(Json{{"codes", "a"}}), "");
  for (const char* command : {"factor_begin", "factor_disable", "factor_replace", "recovery_key"})
    EXPECT_TRUE(is_factor_command(command));
  // Names must match exactly: even a trailing space makes the command unknown.
  for (const char* command : {"", "password", "delete_account", "factor_begin "})
    EXPECT_FALSE(is_factor_command(command));
}

class AccountDialogs : public AppFixture {
 protected:
  void draw() {
    ui.frame([&] { host_dialog(*app); });
  }
  // ImGui fits a window to the content it measured in the frame before, so positions settle only
  // in the second frame.
  void show() {
    draw();
    draw();
  }
  void click(ImVec2 at) {
    ui.click_at(at, [&] { host_dialog(*app); });
  }
  // The dialog's one button in the strong accent colour.
  void press_main_button() {
    show();
    const ImRect button = ui.bounds_of(theme_accent_strong_color());
    // Stops the click when no button of a plausible size was drawn. ASSERT leaves only this
    // helper, so the calling test goes on.
    ASSERT_GT(button.GetWidth(), 100.0f);
    click(button.GetCenter());
  }
  // Replaces the whole server state, so people and spaces from an earlier setup are gone too.
  void set_security(Json security) {
    app->server_state = Json{{"people", Json::array()}, {"spaces", Json::array()}, {"security", std::move(security)}};
    app->model.rebuild(app->server_state);
  }
  HeadlessFrame ui;
};

TEST_F(AccountDialogs, FactorCheckSendsTheCommandWithPasswordAndCodeThenForgetsThem) {
  set_security({{"mfa", true}});
  open_dialog(*app, "factor_check", Json{{"cmd", "factor_disable"}});
  app->dialog_texts[0] = "my password";
  app->sign_in_code = "123456";
  press_main_button();
  // sent() returns the messages since its last call, which is why the second comparison below
  // lists one message again.
  EXPECT_EQ(sent(), (std::vector<Json>{Json{{"t", "factor_disable"}, {"password", "my password"}, {"otp", "123456"}}}));
  // The dialog stays open because the service may still refuse, but the password and code are
  // wiped as soon as they are sent.
  EXPECT_EQ(app->dialog_kind, "factor_check");
  EXPECT_TRUE(app->dialog_texts[0].empty());
  EXPECT_TRUE(app->sign_in_code.empty());
  // Pressed again after the service refused: the fields as they are now.
  press_main_button();
  EXPECT_EQ(sent(), (std::vector<Json>{Json{{"t", "factor_disable"}, {"password", ""}, {"otp", ""}}}));
}

TEST_F(AccountDialogs, FactorCheckNeverSendsThePasswordUnderAnotherCommand) {
  set_security({{"mfa", false}});
  // The command comes from the dialog's data. With an unknown name, null or a number, pressing the
  // button closes the dialog and wipes the password without sending anything.
  for (Json command : {Json("drop_space"), Json(nullptr), Json(7)}) {
    open_dialog(*app, "factor_check", Json{{"cmd", command}});
    app->dialog_texts[0] = "my password";
    press_main_button();
    EXPECT_TRUE(sent().empty()) << command;
    EXPECT_TRUE(app->dialog_kind.empty());
    EXPECT_TRUE(app->dialog_texts[0].empty());
  }
}

TEST_F(AccountDialogs, ClosingWipesTheToolkitsCopiesOfATypedPassword) {
  set_security({{"mfa", true}});
  open_dialog(*app, "password", Json::object());
  show();
  // The first field's frame: click it and type for real.
  const ImRect fields = ui.bounds_of(theme_background_color());
  ASSERT_GT(fields.GetHeight(), 10.0f);
  // The bounds span everything drawn in the field colour, so their middle could miss the first
  // field. 20 points below the top edge lies inside it.
  click(ImVec2(fields.GetCenter().x, fields.Min.y + 20));
  ui.type_text("Zq7-secret-Zq7");
  draw();
  draw();
  ASSERT_EQ(app->dialog_texts[0], "Zq7-secret-Zq7");
  // Without this check the searches at the end could succeed just because the text had never
  // reached the toolkit's buffers.
  ASSERT_NE(toolkit_text_copies().find("Zq7-secret"), std::string::npos) << "the toolkit kept no copy to wipe";
  // Press and release each get a frame of their own, so the toolkit sees a complete key stroke.
  ui.key(ImGuiKey_Escape, true);
  draw();
  ui.key(ImGuiKey_Escape, false);
  draw();
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_TRUE(app->dialog_texts[0].empty());
  EXPECT_EQ(toolkit_text_copies().find("Zq7-secret"), std::string::npos);
  // The shorter search text also finds a password that was only partly overwritten.
  EXPECT_EQ(toolkit_text_copies().find("Zq7"), std::string::npos);
}

TEST_F(AccountDialogs, PasswordDialogSendsAllThreeFieldsAsTypedAndCloses) {
  for (bool mfa : {false, true}) {
    set_security({{"mfa", mfa}});
    open_dialog(*app, "password", Json::object());
    // The spaces belong to the password and must be sent untouched.
    app->dialog_texts[0] = " old ";
    app->dialog_texts[1] = "new one";
    app->sign_in_code = mfa ? "654321" : "";
    press_main_button();
    // Without 2FA the code is sent as an empty string; the key is not left out.
    EXPECT_EQ(sent(), (std::vector<Json>{Json{
                          {"t", "password"}, {"old", " old "}, {"new", "new one"}, {"otp", mfa ? "654321" : ""}}}));
    // Unlike the factor check, this dialog closes as soon as the message is sent.
    EXPECT_TRUE(app->dialog_kind.empty());
    EXPECT_TRUE(app->dialog_texts[1].empty());
  }
}

TEST_F(AccountDialogs, RecoverTrimsLoginAndKeyAndWaitsWhileBusy) {
  open_dialog(*app, "recover", Json::object());
  // Spaces around the login and the recovery key are cut off, while those around the new password
  // are kept as part of it.
  app->sign_in_login = "  alice ";
  app->recovery_key_text = " KEY-1 ";
  app->dialog_texts[0] = " new pass ";
  app->sign_in_code = "111222";
  press_main_button();
  EXPECT_EQ(sent(), (std::vector<Json>{Json{{"t", "recover"},
                                            {"login", "alice"},
                                            {"password", " new pass "},
                                            {"otp", "111222"},
                                            {"recovery", "KEY-1"}}}));
  // While busy is set the dialog stays open without its button, so the same request cannot be sent
  // twice by clicking.
  EXPECT_TRUE(app->busy);
  EXPECT_EQ(app->dialog_kind, "recover");
  show();
  EXPECT_FALSE(ui.has_color_in(theme_accent_strong_color())) << "the button shows while a request is in flight";
}

TEST_F(AccountDialogs, SetupMessagesBuildASharpQrAndCodesReplaceIt) {
  // The test keeps its own pointer to the host, so it can read the counter after the app has used
  // it.
  auto host = std::make_shared<SamplingHost>();
  app->textures.host = host;
  std::string secret_seen, label_seen;
  // Wraps the real function: the arguments are recorded and the dialog still gets a genuine
  // picture.
  fakes_of(*app).totp_qr_image = [&](const std::string& secret, const std::string& label) {
    secret_seen = secret;
    label_seen = label;
    return totp_qr_image(secret, label);
  };
  app->own_uid = 5;
  // The label is the login of the person whose id equals own_uid, here "vera".
  app->server_state = Json{{"people", {{{"id", 5}, {"login", "vera"}}}}, {"spaces", Json::array()}};
  app->model.rebuild(app->server_state);
  // Stands for a password typed in the step before, which the setup message must clear.
  app->dialog_texts[0] = "password";
  handle_server_event(*app,
                      Json{{"t", "factor_setup"}, {"secret", "JBFHX9CSUMMI2IFV"}, {"security", {{"mfa", false}}}});
  EXPECT_EQ(app->dialog_kind, "factor_setup");
  EXPECT_EQ(secret_seen, "JBFHX9CSUMMI2IFV");
  EXPECT_EQ(label_seen, "vera");
  EXPECT_TRUE(app->dialog_texts[0].empty());
  const Texture* qr = app->textures.find("qr");
  ASSERT_NE(qr, nullptr);
  // The picture is enlarged when drawn, and ordinary smoothing would blur the edges of its
  // modules.
  EXPECT_EQ(host->pixelated, 1);
  show();
  // Drawn at 3.5 points per pixel.
  bool drew_qr = false;
  // The dialog's window may be in any draw list, so the first is searched and then the others
  // until the texture turns up.
  for (const ImDrawCmd& cmd : ImGui::GetDrawData()->CmdLists[0]->CmdBuffer) drew_qr |= cmd.TextureId == qr->imgui_id();
  for (int i = 1; i < ImGui::GetDrawData()->CmdListsCount && !drew_qr; ++i)
    for (const ImDrawCmd& cmd : ImGui::GetDrawData()->CmdLists[i]->CmdBuffer)
      drew_qr |= cmd.TextureId == qr->imgui_id();
  EXPECT_TRUE(drew_qr);

  app->sign_in_code = "000111";
  press_main_button();
  EXPECT_EQ(sent(), (std::vector<Json>{Json{{"t", "factor_confirm"}, {"otp", "000111"}}}));
  // Sending the code does not move the dialog on; that happens when the server answers with
  // factor_codes.
  EXPECT_EQ(app->dialog_kind, "factor_setup");

  handle_server_event(*app, Json{{"t", "factor_codes"}, {"codes", {"a", "b"}}, {"security", {{"mfa", true}}}});
  EXPECT_EQ(app->dialog_kind, "factor_codes");
  // The QR picture contains the secret, so its texture must go once the setup is finished.
  EXPECT_EQ(app->textures.find("qr"), nullptr);
  // The security object inside the message updates the stored server state, with no separate state
  // message needed.
  EXPECT_EQ(app->server_state["security"]["mfa"], true);
}

TEST_F(AccountDialogs, CopyingTheCodesPutsThemOnTheClipboardAndDoneForgetsThem) {
  open_dialog(*app, "factor_codes", Json{{"codes", {"a", 3, "b"}}, {"recovery", false}});
  show();
  // "Скопировать" sits right above "Готово".
  const ImRect done = ui.bounds_of(theme_accent_strong_color());
  // Buttons are 38 high, so going up from the top of the lower one by the spacing and 19 more hits
  // the middle of the one above.
  click(ImVec2(done.GetCenter().x, done.Min.y - ImGui::GetStyle().ItemSpacing.y - 19));
  EXPECT_STREQ(ImGui::GetClipboardText(), "a\nb");
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->text, "Скопировано в буфер обмена");
  click(done.GetCenter());
  EXPECT_TRUE(app->dialog_kind.empty());
  // The codes are in dialog_data, so closing the dialog must empty that as well.
  EXPECT_TRUE(app->dialog_data.is_null());
}

TEST_F(AccountDialogs, SecurityBlockOffersTheButtonsOfTheCurrentState) {
  struct Case {
    Json security;
    std::vector<std::string> commands;  // of the buttons, top to bottom
  } cases[] = {
      {Json(), {"factor_begin", "recovery_key"}},
      {Json{{"mfa", true}, {"backups", 4}, {"recovery", true}}, {"factor_disable", "factor_replace", "recovery_key"}},
  };
  for (const auto& c : cases) {
    set_security(c.security);
    close_dialog(*app);
    std::vector<ImRect> buttons;
    auto block = [&] { draw_account_security(*app, 300); };
    // The first frame lays the block out, and the second gives the positions that are measured
    // below.
    ui.frame(block);
    ui.frame(block);
    const float step = 38 + ImGui::GetStyle().ItemSpacing.y;
    const ImRect all = ui.bounds_of(theme_surface_color());
    // Checks the number of buttons through their height: three take 3 * 38 plus two spacings. The
    // clicks below rely on this even step.
    ASSERT_NEAR(all.GetHeight(), step * c.commands.size() - ImGui::GetStyle().ItemSpacing.y, 2.0f) << c.security;
    EXPECT_EQ(ui.drew_text("2FA включена  ·  резервных кодов осталось 4"), read_security(c.security).mfa);
    for (std::size_t i = 0; i < c.commands.size(); ++i) {
      close_dialog(*app);
      // A code left over from another dialog must not carry over into the one this click opens.
      app->sign_in_code = "left over";
      // 150 is the middle of the block's width of 300, and 19 is half a button's height.
      ui.click_at(ImVec2(150, all.Min.y + step * i + 19), block);
      EXPECT_EQ(app->dialog_kind, "factor_check");
      EXPECT_EQ(app->dialog_data, Json({{"cmd", c.commands[i]}})) << i;
      EXPECT_TRUE(app->sign_in_code.empty());
    }
  }
}
