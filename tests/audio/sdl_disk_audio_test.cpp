// The real device layer on SDL's disk driver: the microphone reads a raw
// sound file and the headphones write one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/voice_streams.h"
#include "audio_test_support.h"

using namespace audio_test;

TEST(SdlDiskAudio, ACallReadsTheMicrophoneFileAndWritesTheHeadphonesFile) {
  auto dir = std::filesystem::temp_directory_path() / ("kestrune-sdl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto in_path = dir / "mic.raw", out_path = dir / "speakers.raw";
  {
    auto t = tone(48000 * 3, 440, 0.3f);
    std::ofstream f(in_path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(t.data()), static_cast<std::streamsize>(t.size() * sizeof(float)));
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out_path.c_str(), 1);
  setenv("SDL_DISKAUDIOFILEIN", in_path.c_str(), 1);

  auto engine = new_shared_voice_engine();
  apply_voice_settings(*engine, {{"gate", 0}, {"buffer", 20}}, false, false);
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  std::string error;
  std::vector<std::string> notices;
  auto streams = start_voice(system_audio_host(), engine, nlohmann::json::object(), tx,
                             [&](std::string_view t) { notices.emplace_back(t); }, error);
  ASSERT_TRUE(streams) << error;
  ASSERT_TRUE(streams->input) << (notices.empty() ? "" : notices[0]);

  // A remote voice for the headphones.
  TestEncoder enc;
  std::size_t packets = 0;
  for (int i = 0; i < 150 && packets < 25; ++i) {
    receive_voice_packet(*engine, 5, enc.encode(tone(960, 300, 0.3f, i * 960)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (rx.try_recv()) ++packets;
  }
  streams.reset();
  EXPECT_GE(packets, 25u);

  std::ifstream out(out_path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_GT(bytes.size(), 48000u);
  bool heard = std::any_of(bytes.begin(), bytes.end(), [](char c) { return c != 0; });
  EXPECT_TRUE(heard);
  std::filesystem::remove_all(dir);
}
