#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "state/app_state.h"
#include "state/settings.h"
#include "base/json_access.h"
#include "app/temp_app_data.h"

using nlohmann::json;

TEST(SettingsDocument, KeysAreReadByTheirRulesAndClampedAtEveryRead) {
  const json doc = json::parse(R"({"theme":7,"neg":-2,"frac":1.5,"str":"2","hold":5,"kbps":500,
      "huge":18446744073709551615,"flag":true,"flagstr":"true","name":"Аня","num":5})");
  struct IntCase {
    const char* key;
    std::int64_t fallback, lo, hi, expected;
  } ints[] = {
      {"theme", 0, 0, 3, 3},   {"neg", 0, 0, 3, 0},         {"frac", 0, 0, 3, 0},       {"str", 0, 0, 3, 0},
      {"missing", 0, 0, 3, 0}, {"hold", 280, 20, 1000, 20}, {"kbps", 96, 32, 160, 160}, {"huge", 7, 0, INT64_MAX, 7},
  };
  for (const auto& c : ints) EXPECT_EQ(json_i64_clamped(doc, c.key, c.fallback, c.lo, c.hi), c.expected) << c.key;
  EXPECT_TRUE(json_bool_or(doc, "flag", false));
  EXPECT_FALSE(json_bool_or(doc, "flagstr", false));
  EXPECT_TRUE(json_bool_or(doc, "missing", true));
  EXPECT_EQ(json_text(doc, "name"), "Аня");
  EXPECT_EQ(json_text(doc, "num"), "");
  EXPECT_EQ(json_i64_clamped(json::array(), "theme", 1, 0, 3), 1);
}

TEST(SettingsDocument, BufferAndLeadBecomeWholeFrames) {
  struct Case {
    const char* doc;
    int buffer, lead;
  } cases[] = {
      {"{}", 2, 6},
      {R"({"buffer":10,"lead":0})", 1, 0},
      {R"({"buffer":100,"lead":19})", 5, 0},
      {R"({"buffer":1000,"lead":20})", 5, 1},
      {R"({"buffer":55,"lead":60})", 2, 3},
      {R"({"buffer":-40,"lead":-5})", 1, 0},
      {R"({"buffer":40.0,"lead":500})", 2, 6},
      {R"({"buffer":"40","lead":"40"})", 2, 6},
  };
  for (const auto& c : cases) {
    auto doc = json::parse(c.doc);
    EXPECT_EQ(buffer_frames_setting(doc), c.buffer) << c.doc;
    EXPECT_EQ(lead_frames_setting(doc), c.lead) << c.doc;
  }
}

TEST(SettingsDocument, WrittenCompactWithKeysInByteOrder) {
  json doc = json::object();
  doc["availability"] = 1;
  doc["auto_buffer"] = false;
  doc["auto"] = true;
  doc["favorites"] = {{"7-12", true}, {"7-1", false}};
  doc["name"] = "Ёж";
  EXPECT_EQ(serialize_settings(doc),
            R"({"auto":true,"auto_buffer":false,"availability":1,"favorites":{"7-1":false,"7-12":true},"name":"Ёж"})");
  // Invalid UTF-8 never throws; it is replaced.
  doc = json::object({{"bad", std::string("\xff")}});
  EXPECT_NO_THROW(serialize_settings(doc));
}

TEST(SettingsDocument, BrokenOrForeignFilesReadAsEmpty) {
  for (const char* text : {"", "[1,2]", "{\"a\":", "null", "\"x\"", "{} trailing"})
    EXPECT_EQ(parse_settings_document(text), json::object()) << text;
  EXPECT_EQ(parse_settings_document("{\"a\":1}\n \t"), json::parse("{\"a\":1}"));
  TempAppData data;
  EXPECT_EQ(read_settings_file(settings_path()), json::object());
}

TEST(SettingsDocument, ADeeplyNestedFileReadsAsTheDefaultsAndIsLeftOnDisk) {
  TempAppData data;
  std::filesystem::create_directories(settings_path().parent_path());
  const std::string deep =
      "{\"volume\":150,\"favorites\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}";
  {
    std::ofstream out(settings_path(), std::ios::binary);
    out << deep;
  }
  const json settings = read_settings_file(settings_path());
  EXPECT_EQ(settings, json::object());
  EXPECT_EQ(json_i64_clamped(settings, "volume", 100, 0, 200), 100);
  std::ifstream in(settings_path(), std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, deep);
}

TEST(SettingsDocument, PerAccountKeysKeepAccountsApart) {
  json doc;
  doc["favorites"][per_user_key(7, 12)] = true;
  EXPECT_TRUE(doc["favorites"].contains("7-12"));
  EXPECT_FALSE(doc["favorites"].contains(per_user_key(8, 12)));
}

TEST(SettingsDocument, AWriteKilledHalfwayLeavesThePreviousFileReadable) {
  TempAppData data;
  std::filesystem::create_directories(data.folder());
  json small = {{"theme", 1}};
  ASSERT_TRUE(write_settings_file(settings_path(), small));
  json big = json::object();
  for (int i = 0; i < 20000; ++i) big["key" + std::to_string(i)] = std::string(200, 'x');

  for (int round = 0; round < 5; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        write_settings_file(settings_path(), big);
        write_settings_file(settings_path(), small);
      }
    }
    usleep(20000 + round * 7000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    json read = read_settings_file(settings_path());
    EXPECT_TRUE(read == small || read == big) << "round " << round;
  }
}

TEST(ApplicationRecord, PersonVolumesTakeOnlyPositiveDecimalKeys) {
  AppState app;
  app.voice_engine = new_shared_voice_engine();
  app.settings = json::parse(R"({"person_volume":{"12":250,"+7":40,"-3":50,"x":60,"9":"70","5":12.5,"0":20}})");
  apply_person_volumes(app);
  std::map<std::int64_t, float> expected{{12, 200.0f}, {7, 40.0f}, {5, 12.5f}};
  EXPECT_EQ(app.person_volumes, expected);
  std::lock_guard held(app.voice_engine->lock);
  EXPECT_FLOAT_EQ(app.voice_engine->person_volumes.at(12), 2.0f);
  EXPECT_FLOAT_EQ(app.voice_engine->person_volumes.at(7), 0.4f);
}
