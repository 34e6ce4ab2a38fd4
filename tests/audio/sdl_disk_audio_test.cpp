// The real device layer on SDL's disk driver: the microphone reads a raw
// sound file and the headphones write one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <span>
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
  auto streams = start_voice(
      system_audio_host(), engine, nlohmann::json::object(), tx, [&](std::string_view t) { notices.emplace_back(t); },
      error);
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

  // The headphones file holds the stream's samples as the host offered it.
  AudioStreamConfig out_config;
  {
    auto device = find_audio_device(system_audio_host(), AudioDirection::playback, std::string(), error);
    ASSERT_TRUE(device) << error;
    ASSERT_TRUE(system_audio_host().default_config(*device, out_config, error)) << error;
  }
  ASSERT_EQ(out_config.format, AudioSampleFormat::f32);
  ASSERT_EQ(out_config.sample_rate, 48000);
  const std::size_t channels = static_cast<std::size_t>(std::max(out_config.channels, 1));
  std::ifstream out(out_path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  std::vector<float> left(bytes.size() / sizeof(float) / channels);
  for (std::size_t i = 0; i < left.size(); ++i)
    std::memcpy(&left[i], bytes.data() + i * channels * sizeof(float), sizeof(float));
  ASSERT_GT(left.size(), 48000u / 4);

  // The remote 300 Hz voice, not noise or a click: 20 ms pieces of what the
  // headphones got cross zero at the tone's rate. The receive path joins
  // packets with small phase steps and the odd concealed gap, so some
  // pieces may read otherwise.
  constexpr std::size_t PIECE = 960;
  std::size_t loud = 0, at_the_tone = 0;
  for (std::size_t start = 0; start + PIECE <= left.size(); start += PIECE) {
    double energy = 0;
    int crossings = 0;
    for (std::size_t i = start; i < start + PIECE; ++i) {
      energy += double(left[i]) * left[i];
      if (i > start && (left[i - 1] < 0) != (left[i] < 0)) ++crossings;
    }
    if (energy / PIECE < 0.05 * 0.05) continue;
    ++loud;
    const double hz = crossings / 2.0 * (48000.0 / PIECE);
    if (hz >= 240 && hz <= 360) ++at_the_tone;
  }
  EXPECT_GE(loud, 5u) << "the voice is barely there";
  EXPECT_GE(at_the_tone * 2, loud) << at_the_tone << " of " << loud << " loud pieces carry the 300 Hz voice";
  std::filesystem::remove_all(dir);
}
