/*
 * Runs the voice profile functions on plain JSON settings and draws the picker and the fine tuning
 * in a headless frame. No profile name is stored: a click writes a set of keys, and the active
 * profile is worked out again from "speech" and "music". The same document decides which sliders
 * are shown. A value of the wrong type counts as absent, so its default applies, and drawing alone
 * leaves the settings as they are.
 */
#include "call/voice_profiles.h"

#include <gtest/gtest.h>

#include "ui/headless_frame.h"

using nlohmann::json;

TEST(VoiceProfiles, TheActiveProfileIsRecognisedFromTheSettings) {
  struct Case {
    const char* settings;
    std::size_t profile;
  };
  // The noisy profile starts at a speech threshold of 40, and "music" set to true wins over any
  // threshold. The number 1 is not a boolean and 40.5 is not an integer, so both are ignored. The
  // largest unsigned 64-bit value must not be taken for a high threshold either.
  const Case cases[] = {
      {R"({})", PROFILE_SPEECH},
      {R"({"speech": 40})", PROFILE_NOISY},
      {R"({"speech": 39})", PROFILE_SPEECH},
      {R"({"speech": 44, "music": true})", PROFILE_MUSIC},
      {R"({"speech": 44, "music": 1})", PROFILE_NOISY},
      {R"({"speech": 40.5})", PROFILE_SPEECH},
      {R"({"speech": -50})", PROFILE_SPEECH},
      {R"({"speech": "50"})", PROFILE_SPEECH},
      {R"({"speech": 18446744073709551615})", PROFILE_SPEECH},
      {R"({"music": false, "speech": 95})", PROFILE_NOISY},
  };
  for (const Case& c : cases) EXPECT_EQ(active_voice_profile(json::parse(c.settings)), c.profile) << c.settings;
}

TEST(VoiceProfiles, AClickWritesTheProfilesWholeColumnAndResetsFineTuning) {
  json settings = json::parse(R"({"hum": 50, "theme": 2, "speech": 80, "gate": 30})");
  apply_voice_profile(settings, PROFILE_SPEECH);
  // The whole document is compared: "speech" and "gate" are overwritten, while "hum" and "theme"
  // are not part of this profile and survive.
  EXPECT_EQ(settings, json::parse(R"({"hum": 50, "theme": 2, "noise": true, "music": false, "highpass": true,
    "auto": true, "adaptive": true, "echo": true, "speech": 0, "lead": 120, "background": 6, "max_gain": 12,
    "gate": 3, "strength": 85, "kbps": 96, "hold": 280})"));
  apply_voice_profile(settings, PROFILE_NOISY);
  EXPECT_EQ(settings["speech"], 44);
  EXPECT_EQ(settings["hum"], 50) << "the noisy profile leaves the hum filter alone";
  EXPECT_EQ(settings["hold"], 180);
  apply_voice_profile(settings, PROFILE_MUSIC);
  EXPECT_EQ(settings["hum"], 0);
  EXPECT_EQ(settings["kbps"], 160);
  EXPECT_EQ(settings["noise"], false);
  EXPECT_EQ(active_voice_profile(settings), PROFILE_MUSIC);
  // Fractions and strings would be read back as absent, so a profile may write only booleans and
  // integers.
  for (const auto& [key, value] : settings.items()) EXPECT_TRUE(value.is_boolean() || value.is_number_integer()) << key;
}

TEST(VoiceProfiles, FineTuningShowsOnlyTheControlsThatCanHaveAnEffect) {
  struct Case {
    const char* settings;
    bool speech, lead, background, max_gain;
  };
  // The speech slider needs noise processing on, music off, and both gate and strength above 0.
  // The lead slider also needs a speech threshold above 0. The background slider does not depend
  // on the gate, and the gain limit depends only on "auto".
  const Case cases[] = {
      {R"({})", true, false, true, true},
      {R"({"speech": 44})", true, true, true, true},
      {R"({"speech": 44, "gate": 0})", false, false, true, true},
      {R"({"speech": 44, "gate": -3})", false, false, true, true},
      {R"({"speech": 44, "gate": 0.0})", true, true, true, true},
      {R"({"speech": 44, "strength": 0})", false, false, false, true},
      {R"({"speech": 44, "strength": "0"})", true, true, true, true},
      {R"({"noise": false, "speech": 44})", false, false, false, true},
      {R"({"noise": 0, "speech": 44})", true, true, true, true},
      {R"({"music": true})", false, false, false, true},
      {R"({"auto": false})", true, false, true, false},
      {R"({"auto": "no"})", true, false, true, true},
  };
  for (const Case& c : cases) {
    const FineTuningRows rows = fine_tuning_rows(json::parse(c.settings));
    EXPECT_EQ(rows.speech, c.speech) << c.settings;
    EXPECT_EQ(rows.lead, c.lead) << c.settings;
    EXPECT_EQ(rows.background, c.background) << c.settings;
    EXPECT_EQ(rows.max_gain, c.max_gain) << c.settings;
  }
  // After "Музыка" the processing sliders and the gain limit go; the music switch is on.
  json music = json::object();
  apply_voice_profile(music, PROFILE_MUSIC);
  const FineTuningRows rows = fine_tuning_rows(music);
  // Unlike "music" alone in the table above, the full profile hides the gain limit too.
  EXPECT_FALSE(rows.speech || rows.lead || rows.background || rows.max_gain);
}

TEST(VoiceProfiles, HumChoiceShowsOffForAnyValueItDoesNotOfferAndKeepsIt) {
  // Option 0 is off, 1 is 50 and 2 is 60.
  for (auto [text, option] : {std::pair{R"({"hum": 60})", 2}, std::pair{R"({"hum": 50})", 1},
                              std::pair{R"({"hum": 55})", 0}, std::pair{R"({"hum": "60"})", 0}, std::pair{R"({})", 0}})
    EXPECT_EQ(hum_option(json::parse(text)), static_cast<std::size_t>(option)) << text;

  HeadlessFrame ui;
  json settings = json::parse(R"({"hum": 55})");
  ui.frame([&] { draw_voice_fine_tuning(settings); });
  // The choice shows off for 55, but drawing it must not write that back.
  EXPECT_EQ(settings["hum"], 55);
}

TEST(VoiceProfiles, AnEmptyDocumentShowsTheDefaultsOfTheSection) {
  HeadlessFrame ui;
  json settings = json::object();
  ui.frame([&] { draw_voice_fine_tuning(settings); });
  for (const char* text : {"Порог распознавания речи", "0 %", "Приглушать фон между словами", "0 дБ", "Предел усиления",
                           "12 дБ", "280 мс", "Сетевой гул", "Выкл."})
    EXPECT_TRUE(ui.drew_text(text)) << text;
  // The default speech threshold is 0, so the lead slider has no effect and is left out.
  EXPECT_FALSE(ui.drew_text("Запас начала фразы"));
  EXPECT_EQ(settings, json::object());
}

TEST(VoiceProfiles, ClickingATileWritesItsProfile) {
  HeadlessFrame ui;
  json settings = json::object();
  auto draw = [&] { draw_voice_profile_picker(settings); };
  ui.frame(draw);
  EXPECT_TRUE(ui.drew_text("Шумное место"));
  EXPECT_TRUE(ui.drew_text("circle-check"));  // on the active tile ("Речь")
  // x = 690 falls on the tile of the noisy profile.
  ui.click_at({1380 / 2, 50}, draw);
  EXPECT_EQ(active_voice_profile(settings), PROFILE_NOISY);
  // Shows that the rest of the profile was written, not just the threshold that identifies it.
  EXPECT_EQ(settings["gate"], 8);
}
