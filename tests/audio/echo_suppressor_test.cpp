#include "audio/echo_suppressor.h"

#include <gtest/gtest.h>

#include <deque>

#include "audio_test_support.h"

using namespace audio_test;

namespace {

constexpr std::size_t B = EchoSuppressor::BLOCK;

// Runs `blocks` blocks of a far-end tone through a room that plays it back
// `delay` blocks later at `coupling` (amplitude), plus a local voice; returns
// the output's energy over the input's energy per part (echo, voice).
struct Room {
  EchoSuppressor s;
  std::deque<std::vector<float>> path;
  std::size_t offset = 0;

  std::vector<float> step(float far_amp, float coupling, std::size_t delay, float voice_amp) {
    auto far = tone(B, 523, far_amp, offset);
    auto voice = tone(B, 197, voice_amp, offset);
    offset += B;
    s.far_end(far.data());
    path.push_back(far);
    std::vector<float> mic(B, 0.0f);
    if (path.size() > delay) {
      for (std::size_t i = 0; i < B; ++i) mic[i] = coupling * path.front()[i];
      path.pop_front();
    }
    for (std::size_t i = 0; i < B; ++i) mic[i] += voice[i];
    s.process(mic.data());
    return mic;
  }
};

double energy(const std::vector<float>& v) {
  double e = 0;
  for (float x : v) e += double(x) * x;
  return e;
}

}  // namespace

TEST(EchoSuppressor, EchoIsLoweredByMoreThanTwentyDecibelsFromTheFirstBlock) {
  // Rooms that couple strongly and weakly, with echo delays up to 300 ms.
  for (float coupling : {1.0f, 0.316f, 0.05f}) {
    for (std::size_t delay : {0u, 8u, 30u}) {
      Room r;
      double in = 0, out = 0;
      for (int b = 0; b < 300; ++b) {
        auto o = r.step(0.3f, coupling, delay, 0.0f);
        if (b > static_cast<int>(delay)) {
          in += double(coupling) * coupling * 0.3 * 0.3 * 0.5 * B;
          out += energy(o);
        }
      }
      EXPECT_LT(10 * std::log10(out / in), -20.0) << coupling << " " << delay;
    }
  }
}

TEST(EchoSuppressor, TheLocalVoiceIsLeftAloneWhileTheFarEndIsSilent) {
  Room r;
  for (int b = 0; b < 50; ++b) {
    auto o = r.step(0.0f, 0.316f, 8, 0.2f);
    auto expected = tone(B, 197, 0.2f, static_cast<std::size_t>(b) * B);
    for (std::size_t i = 0; i < B; ++i) ASSERT_EQ(o[i], expected[i]) << b;
  }
  EXPECT_EQ(r.s.process(std::vector<float>(B, 0.1f).data()), 1.0f);
}

TEST(EchoSuppressor, OnceOnlyAFaintResidueComesBackBothSidesCanTalkAtOnce) {
  Room r;
  // Ten seconds of far-end speech whose echo the canceller has all but removed.
  for (int b = 0; b < 1000; ++b) r.step(0.3f, 0.003f, 8, 0.0f);
  EXPECT_LT(r.s.coupling(), 0.001f);
  double voice_in = 0, voice_out = 0;
  for (int b = 0; b < 100; ++b) {
    auto o = r.step(0.3f, 0.003f, 8, 0.05f);  // the local voice 16 dB under the far end
    voice_in += 0.05 * 0.05 * 0.5 * B;
    voice_out += energy(o);
  }
  EXPECT_GT(10 * std::log10(voice_out / voice_in), -3.0);
}

TEST(EchoSuppressor, ResetForgetsTheRoom) {
  Room r;
  for (int b = 0; b < 1000; ++b) r.step(0.3f, 0.003f, 8, 0.0f);
  r.s.reset();
  EXPECT_EQ(r.s.coupling(), 1.0f);
}
