/*
 * Drives dialogs through their whole life: open_dialog fills the dialog fields of the application
 * state, host_dialog draws the open kind in a headless frame, and closing it has to clear those
 * fields and run what belongs to that kind. Dialogs are closed by Escape, by a click on the
 * backdrop, by a button, by a server event or by a bare change of the kind. Fakes count the
 * outward calls, such as declining a ring or starting voice, and sent() returns the queued
 * requests. Frame order matters: shapes are looked up only after at least two frames.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "state/actions.h"
#include "app/dialog_host.h"
#include "app/dispatcher.h"
#include "state/settings.h"
#include "app/app_fixture.h"
#include "dialogs/dialog_layer.h"
#include "dialogs/ownership_transfer.h"
#include "platform/audio_host.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

namespace {
// Fill colour of the confirm button. The tests find the button by searching the drawn shapes for
// it, so no other shape in the dialog may share it.
constexpr ImU32 CONFIRM_FILL = rgb(0xB1445D);
}

class DialogLayer : public AppFixture {
 protected:
  void draw() {
    ui.frame([&] { host_dialog(*app); });
  }
  // A modal is measured in its first frame and drawn from the second.
  void show() {
    draw();
    draw();
  }
  // Press and release go into separate frames, so that the key is seen as down in one frame and up
  // in the next. A second press() of the same key then counts as a new press.
  void press(ImGuiKey key) {
    ui.key(key, true);
    draw();
    ui.key(key, false);
    draw();
  }
  void click(ImVec2 at) {
    ui.click_at(at, [&] { host_dialog(*app); });
  }

  HeadlessFrame ui;
};

// The record's name is copied into the first text field on opening. Closing has to empty all three
// fields, or the next dialog would start with old text.
TEST_F(DialogLayer, EscapeClosesTheOpenDialog) {
  open_dialog(*app, "user", Json{{"id", 2}, {"name", "Аня"}});
  EXPECT_EQ(app->dialog_texts[0], "Аня");
  draw();
  ASSERT_EQ(app->dialog_kind, "user");
  press(ImGuiKey_Escape);
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_TRUE(app->dialog_data.is_null());
  EXPECT_TRUE(app->dialog_texts[0].empty());
}

TEST_F(DialogLayer, EscapeOnTheRingDialogDeclinesTheCallOnce) {
  int declines = 0;
  fakes_of(*app).send_decline_call = [&](AppState&) { ++declines; };
  open_dialog(*app, "ring", Json{{"user", 2}, {"room", 14}});
  // The handle is really an int behind a cast pointer: its presence can be tested, but it must
  // never be dereferenced. The deleter casts it back so that the int is freed as an int.
  app->ringtone = std::shared_ptr<RingtoneStream>(reinterpret_cast<RingtoneStream*>(new int(0)),
                                                  [](RingtoneStream* p) { delete reinterpret_cast<int*>(p); });
  draw();
  press(ImGuiKey_Escape);
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_EQ(declines, 1);
}

TEST_F(DialogLayer, EscapeClosesAPopupMenuInsideTheDialogFirst) {
  bool open_menu = true;
  register_dialog_body(*app, "message", [&](AppState&, const DialogFrame&) {
    // OpenPopup runs in the first frame only. Called in each frame, it would reopen the menu right
    // after Escape had closed it.
    if (open_menu) ImGui::OpenPopup("menu");
    open_menu = false;
    if (ImGui::BeginPopup("menu")) {
      ImGui::TextUnformatted("Ответить");
      ImGui::EndPopup();
    }
  });
  open_dialog(*app, "message", Json::object());
  show();
  draw();
  // Two popups are open, the dialog's modal and the menu on top of it. The first Escape takes the
  // top one and the second the dialog.
  ASSERT_EQ(GImGui->OpenPopupStack.Size, 2);
  press(ImGuiKey_Escape);
  EXPECT_EQ(app->dialog_kind, "message");
  press(ImGuiKey_Escape);
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(DialogLayer, BackdropClickClosesAnyDialogWithItsClosingRules) {
  app->settings["input"] = "USB";
  open_dialog(*app, "settings", Json::object());
  // Opening the settings notes the devices in use at that moment, so closing can tell whether they
  // were changed.
  EXPECT_EQ(app->dialog_data["initial_input"], "USB");
  app->hud_hidden = true;
  app->settings["volume"] = 150;
  draw();
  // The point near the corner lies outside the centred window and so hits the backdrop. The close
  // has to do the same work as any other: show the HUD again and write the settings file.
  click({5, 5});
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_FALSE(app->hud_hidden);
  EXPECT_EQ(read_settings_file(settings_path())["volume"], 150);  // closing "settings" saves

  open_dialog(*app, "user", Json::object());
  draw();
  click({ui.io().DisplaySize.x / 2, ui.io().DisplaySize.y / 2});  // inside the window: stays
  EXPECT_EQ(app->dialog_kind, "user");
  click({ui.io().DisplaySize.x - 3, ui.io().DisplaySize.y - 3});
  EXPECT_TRUE(app->dialog_kind.empty());
}

// Tries the three ways of refusing first and checks once that none of them queued anything, then
// confirms and expects exactly the request that was handed in.
TEST_F(DialogLayer, ConfirmationQueuesItsRequestOnlyOnConfirm) {
  const Json request = {{"t", "drop_room"}, {"space", 5}, {"room", 10}};
  // Escape, the backdrop and "Отмена" send nothing.
  ask_confirm(*app, request, "Удалить канал?");
  draw();
  press(ImGuiKey_Escape);
  EXPECT_TRUE(app->dialog_kind.empty());
  ask_confirm(*app, request, "Удалить канал?");
  draw();
  click({5, 5});
  EXPECT_TRUE(app->dialog_kind.empty());
  ask_confirm(*app, request, "Удалить канал?");
  show();
  ImRect confirm = ui.bounds_of(CONFIRM_FILL);
  // Guards against an empty rectangle, which would otherwise send the clicks below to a
  // meaningless place.
  ASSERT_GT(confirm.GetWidth(), 100.0f);
  EXPECT_NEAR(confirm.GetWidth(), DIALOG_DEFAULT_WIDTH, 1.0f);
  const float button_gap = ImGui::GetStyle().ItemSpacing.y;
  // The cancel button is found by position: one item gap below the confirm button's lower edge,
  // then 19 px further down to land inside it.
  click({confirm.GetCenter().x, confirm.Max.y + button_gap + 19});
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_TRUE(sent().empty());

  ask_confirm(*app, request, "Удалить канал?");
  EXPECT_EQ(app->dialog_data["what"], "Удалить канал?");
  show();
  confirm = ui.bounds_of(CONFIRM_FILL);
  click(confirm.GetCenter());
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_EQ(sent(), std::vector<Json>{request});
}

TEST_F(DialogLayer, ConfirmationClosesEvenWhenTheQueueRefusesTheRequest) {
  queue_capacity = 0;
  // The fixture has already been set up once with the usual capacity, so SetUp() runs again after
  // the change for the new app to get a queue that takes nothing.
  SetUp();
  ask_confirm(*app, Json{{"t", "leave"}, {"space", 5}}, "Покинуть сервер?");
  show();
  click(ui.bounds_of(CONFIRM_FILL).GetCenter());
  EXPECT_TRUE(app->dialog_kind.empty());
  auto events = own_events();
  // The refusal is reported as a single event of the app's own, while the dialog is closed all the
  // same and does not wait for another try.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["message"], "Сеть перегружена");
}

TEST_F(DialogLayer, ReplacingAnAccountDialogWipesItsSecretsButKeepsTheNewData) {
  // The body replaces its own dialog while it is being drawn. The host has to notice that the kind
  // differs after the body ran, wipe what the old kind left behind and still leave the new
  // dialog's data alone.
  register_dialog_body(*app, "factor_codes", [](AppState& app, const DialogFrame&) {
    open_dialog(app, "user", Json{{"id", 3}});
  });
  app->textures.put("qr", nullptr, 4, 4);
  open_dialog(*app, "factor_codes", Json{{"codes", {"1", "2"}}});
  app->sign_in_code = "123456";
  app->recovery_key_text = "key";
  draw();
  EXPECT_EQ(app->dialog_kind, "user");
  EXPECT_EQ(app->textures.find("qr"), nullptr);
  EXPECT_TRUE(app->sign_in_code.empty());
  EXPECT_TRUE(app->recovery_key_text.empty());
  // Clearing dialog_data along with the secrets would lose this id, which already belongs to the
  // "user" dialog.
  EXPECT_EQ(app->dialog_data, Json({{"id", 3}}));
}

TEST_F(DialogLayer, KindChangesMadeOutsideTheHostStillWipeSecrets) {
  open_dialog(*app, "recover", Json::object());
  app->recovery_key_text = "key";
  app->textures.put("qr", nullptr, 4, 4);
  // Skips close_dialog, so no closing rule has run yet. The next host_dialog call has to see that
  // the kind is gone and do the wiping then.
  app->dialog_kind.clear();  // a screen closes it by hand
  draw();
  EXPECT_TRUE(app->recovery_key_text.empty());
  EXPECT_EQ(app->textures.find("qr"), nullptr);
  EXPECT_TRUE(app->dialog_data.is_null());
}

TEST_F(DialogLayer, ClosingSettingsRestartsCallAudioOnlyWhenItMust) {
  int starts = 0;
  fakes_of(*app).start_voice = [&](AppState&) {
    ++starts;
    return VoiceStart{};
  };
  // Puts the user in a call; the restarts counted below are restarts of that call's audio.
  app->call_room = 12;
  // Closing without a change restarts nothing. A new output restarts the audio without telling the
  // server, while a microphone test restarts it and also queues a "voice" request.
  struct Case {
    bool change_output, mic_test;
    int starts;
    bool voice_request;
  } cases[] = {{false, false, 0, false}, {true, false, 1, false}, {false, true, 1, true}};
  for (const auto& c : cases) {
    starts = 0;
    open_dialog(*app, "settings", Json::object());
    // The value stays set for the third pass, but there it is in place before the dialog opens and
    // so is no change.
    if (c.change_output) app->settings["output"] = "Наушники";
    if (c.mic_test)
      app->mic_test_streams = std::shared_ptr<CallStreams>(reinterpret_cast<CallStreams*>(new int(0)),
                                                           [](CallStreams* p) { delete reinterpret_cast<int*>(p); });
    draw();
    press(ImGuiKey_Escape);
    EXPECT_TRUE(app->dialog_kind.empty());
    EXPECT_EQ(starts, c.starts) << c.change_output << c.mic_test;
    auto types = sent_types();
    EXPECT_EQ(std::count(types.begin(), types.end(), "voice") == 1, c.voice_request) << c.change_output << c.mic_test;
    EXPECT_FALSE(app->mic_test_streams);
  }
}

// "watch" is an action rather than a window: it closes the open dialog, starts the stream once and
// focuses the call on the watched user. A kind without a registered body still opens, under the
// default title and with the fallback body.
TEST_F(DialogLayer, WatchOpensNoDialogAndUnknownKindsGetAnEmptyKestruneWindow) {
  open_dialog(*app, "user", Json::object());
  app->watched_user = 4;
  int watches = 0;
  fakes_of(*app).watch_stream = [&](AppState&) { ++watches; };
  open_dialog(*app, "watch", Json::object());
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_EQ(watches, 1);
  ASSERT_TRUE(app->call_focus);
  EXPECT_EQ(app->call_focus->user, 4);

  int fallback = 0;
  register_fallback_dialog_body(*app, [&](AppState&, const DialogFrame& frame) {
    ++fallback;
    // The frame's id comes from the "id" in the dialog's data.
    EXPECT_EQ(frame.id, 9);
  });
  open_dialog(*app, "rolez", Json{{"id", 9}});
  EXPECT_EQ(dialog_title(*app, "rolez"), "Kestrune");
  draw();
  // The body runs even in the frame that only measures the modal, so one draw() makes exactly one
  // call.
  EXPECT_EQ(fallback, 1);
  press(ImGuiKey_Escape);
  EXPECT_TRUE(app->dialog_kind.empty());
}

// Wide kinds have a fixed width on a 1380 px screen and give way on a narrow one: at 900 px
// "settings" comes out at 858, 42 px less than the screen, and "space" at 812, 88 px less.
// "confirm" and unknown kinds stay at 420.
TEST_F(DialogLayer, TitlesAndWidthsFollowTheKindAndTheWindow) {
  struct Case {
    const char* kind;
    float screen, width;
  } cases[] = {{"settings", 1380, 988}, {"space", 1380, 820},   {"watch", 1380, 1280}, {"share", 1380, 914},
               {"confirm", 1380, 420},  {"settings", 900, 858}, {"space", 900, 812},   {"watch", 900, 800},
               {"photo", 900, 800},     {"share", 900, 818},    {"anything", 900, 420}};
  for (const auto& c : cases) EXPECT_EQ(dialog_content_width(*app, c.kind, c.screen), c.width) << c.kind << c.screen;
  // "share" depends on its data as well as its kind: while an area is being drawn it is 820 px
  // wide instead of 914 and has another title.
  app->dialog_data = Json{{"drawing", true}};
  EXPECT_EQ(dialog_content_width(*app, "share", 1380), 820);
  EXPECT_EQ(dialog_title(*app, "share"), "Область экрана");
  app->dialog_data = Json{{"camera_only", true}};
  EXPECT_EQ(dialog_title(*app, "share"), "Включить камеру");
  app->dialog_data = Json::object();
  EXPECT_EQ(dialog_title(*app, "share"), "Демонстрация экрана");
  EXPECT_EQ(dialog_title(*app, "factor_check"), "Подтвердите действие");
  EXPECT_EQ(dialog_title(*app, "guild_profile"), "Профиль на сервере");
  EXPECT_EQ(dialog_title(*app, ""), "Kestrune");
}

TEST_F(DialogLayer, ModalDrawsItsBackdropFrameAndTitle) {
  open_dialog(*app, "members", Json::object());
  show();
  ui.frame([&] { host_dialog(*app); }, 1.0f);  // the backdrop fades in
  EXPECT_TRUE(ui.has_color_in(IM_COL32(0, 0, 0, DIALOG_BACKDROP_ALPHA)));
  EXPECT_TRUE(ui.has_color_in(theme_color(ThemeRole::canvas)));
  ImRect frame = ui.bounds_of(theme_color(ThemeRole::canvas));
  // The drawn frame is wider than the content width by the padding on both sides; the 2 px of
  // tolerance allow for rounding and the border.
  EXPECT_NEAR(frame.GetWidth(), DIALOG_DEFAULT_WIDTH + 2 * DIALOG_PADDING, 2.0f);
  EXPECT_NEAR(frame.GetCenter().x, ui.io().DisplaySize.x / 2, 2.0f);
  EXPECT_TRUE(ui.has_color_in(TEXT_BRIGHT, frame));  // the title "Участники"
}

// When the caller gives up, there is nobody left to decline, so this way of closing must not send
// what Escape sends on the same dialog.
TEST_F(DialogLayer, RingClosedByTheCallerLeavingSendsNoDecline) {
  int declines = 0;
  fakes_of(*app).send_decline_call = [&](AppState&) { ++declines; };
  open_dialog(*app, "ring", Json{{"user", 2}, {"room", 14}});
  app->ringtone = std::shared_ptr<RingtoneStream>(reinterpret_cast<RingtoneStream*>(new int(0)),
                                                  [](RingtoneStream* p) { delete reinterpret_cast<int*>(p); });
  // Places the caller in room 14 first, so that the event with voice 0 is a change from ringing to
  // gone.
  app->presence = Json{{"people", {{{"id", 2}, {"voice", 14}}}}};
  app->model.apply_presence(app->presence);
  draw();
  handle_server_event(*app, Json{{"t", "online"}, {"people", {{{"id", 2}, {"voice", 0}}}}});
  EXPECT_TRUE(app->dialog_kind.empty());
  // Further frames with no dialog open must not catch up on the decline either.
  draw();
  draw();
  EXPECT_EQ(declines, 0);
  // Clearing the kind does not take the modal off ImGui's popup stack. Left there, it would go on
  // blocking input to the windows beneath it.
  ui.frame([&] { close_stale_dialog_window(); });
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);  // nothing is left to block the main window
}

TEST_F(DialogLayer, MicrophoneTestStopsAfterThirtySecondsEvenWithSettingsOpen) {
  app->mic_test_start = fake_now;
  open_dialog(*app, "settings", Json::object());
  app->mic_test_streams = std::shared_ptr<CallStreams>(reinterpret_cast<CallStreams*>(new int(0)),
                                                       [](CallStreams* p) { delete reinterpret_cast<int*>(p); });
  // The clock stands at 29,999 ms after the start, so the streams stay. The next step brings it to
  // 30,999 ms, past the limit, and the streams go while the dialog remains open.
  advance(std::chrono::milliseconds(29'999));
  clean_up_mic_test(*app);
  EXPECT_TRUE(app->mic_test_streams);
  advance(std::chrono::milliseconds(1'000));
  clean_up_mic_test(*app);
  EXPECT_FALSE(app->mic_test_streams);
  EXPECT_EQ(app->dialog_kind, "settings");
}

TEST_F(DialogLayer, SettingsListTheNamedAudioDevices) {
  FakeAudioHost host;
  host.add_device({AudioDirection::capture, std::string("Микрофон USB"), {}, true});
  // A device without a name cannot be offered in the list, so it is skipped rather than shown
  // blank.
  host.add_device({AudioDirection::capture, std::nullopt, {}, false});
  host.add_device({AudioDirection::playback, std::string("Наушники"), {}, false});
  // Opening the settings refreshes the device names through this call, here led to the fake host.
  fakes_of(*app).refresh_audio_devices = [&](AppState& app) { refresh_audio_device_names(app, host); };
  open_dialog(*app, "settings", Json::object());
  EXPECT_EQ(app->input_devices, std::vector<std::string>{"Микрофон USB"});
  EXPECT_EQ(app->output_devices, std::vector<std::string>{"Наушники"});
  // A failed listing empties the names instead of keeping the earlier ones, which may no longer be
  // there.
  host.list_error = "нет звука";
  refresh_audio_device_names(*app, host);
  EXPECT_TRUE(app->input_devices.empty());
}

namespace {
// The dialog's scrolling content area of the last frame, or null.
ImGuiWindow* dialog_content_window() {
  // ImGui keeps windows of earlier frames in this list, hence the check for Active. A child
  // window's name holds its parent's name, a slash and its own, which is what the search relies
  // on.
  for (ImGuiWindow* window : GImGui->Windows)
    if (window->Active && std::string_view(window->Name).find("/content_") != std::string_view::npos) return window;
  return nullptr;
}

// The rightmost vertex of `colour` drawn in the window's draw list.
float right_edge_of(const ImGuiWindow& window, ImU32 colour) {
  // Stays at -1 when nothing has that colour, so callers first check for a larger value. Vertices
  // keep their positions even where the clip rectangle would hide them, so an overflow that is cut
  // off on screen still shows up here.
  float right = -1;
  for (const ImDrawVert& v : window.DrawList->VtxBuffer)
    if (v.col == colour) right = std::max(right, v.pos.x);
  return right;
}
}  // namespace

TEST_F(DialogLayer, ALongConfirmationQuestionWrapsInsideTheDialog) {
  open_dialog(*app, "confirm", Json{{"what", TRANSFER_QUESTION}, {"cmd", {{"t", "transfer"}}}});
  show();
  const DrawnText* question = ui.find_text(TRANSFER_QUESTION);
  ASSERT_NE(question, nullptr);
  ImGuiWindow* content = dialog_content_window();
  ASSERT_NE(content, nullptr);
  // The question's own colour picks out its glyphs; anything else in that colour in the content
  // area would count too.
  const float right = right_edge_of(*content, question->color);
  EXPECT_GT(right, question->pos.x);
  EXPECT_LE(right, content->InnerRect.Max.x) << "the question runs past the dialog's edge";
  // Its second line lies below the first.
  EXPECT_TRUE(ui.has_color_in(question->color, ImRect(ImVec2(question->pos.x, question->pos.y + 22),
                                                       ImVec2(content->InnerRect.Max.x, question->pos.y + 40))));
}

TEST_F(DialogLayer, AUserCardTallerThanTheWindowKeepsItsButtonsLeftOfTheScrollBar) {
  // The frames run through this 420 px high display and not the fixture's, so that the card cannot
  // fit.
  HeadlessFrame short_window(HeadlessFrame::Options{ImVec2(1380, 420)});
  app->own_uid = 1;
  app->server_state = sample_state();
  app->model.rebuild(app->server_state);
  open_dialog(*app, "user", Json{{"id", 2}, {"name", "Аня"}, {"login", "ann"}});
  // ImGui decides on a scroll bar from the content size of the frame before, so the layout needs
  // several frames to settle.
  for (int i = 0; i < 4; ++i) short_window.frame([&] { host_dialog(*app); });
  ImGuiWindow* content = dialog_content_window();
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(content->ScrollbarY) << "the card must be taller than its area for this test";
  const float right = right_edge_of(*content, theme_accent_strong_color());
  ASSERT_GT(right, 0) << "the card's \"Написать\" button";
  // InnerRect leaves out the scroll bar, so its right edge is the last place where the button is
  // fully visible.
  EXPECT_LE(right, content->InnerRect.Max.x) << "the button runs under the scroll bar";
}
