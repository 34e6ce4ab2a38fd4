#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "audio/calibration.h"
#include "audio/capture_processor.h"
#include "audio/noise_suppressor.h"
#include "audio_test_support.h"

using namespace audio_test;
using nlohmann::json;

namespace {

// Level-only gate: no suppressor, no adaptive floor, no gain, no filters.
json plain_gate(int gate, int hold = 280) {
  return {{"noise", false},    {"adaptive", false}, {"gate", gate}, {"hold", hold},
          {"highpass", false}, {"auto", false},     {"echo", false}};
}

const std::vector<float> SILENCE(FRAME_SAMPLES, 0.0f);

}  // namespace

TEST(CaptureChain, TheGateHoldsForItsTimeThenSendsOneClosingFrame) {
  struct Case {
    int hold_ms;
    std::size_t frames_after_speech;  // held frames plus the closing one
  };
  for (const Case c : {Case{20, 2}, Case{30, 3}, Case{280, 15}, Case{1000, 51}}) {
    ChainHarness h(plain_gate(10, c.hold_ms));
    auto loud = tone(FRAME_SAMPLES, 440, 0.3f);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(h.push(loud).size(), 1u);
    std::size_t sent = 0;
    for (int i = 0; i < 80; ++i) sent += h.push(SILENCE).size();
    EXPECT_EQ(sent, c.frames_after_speech) << "hold " << c.hold_ms;
    EXPECT_FALSE(h.engine->transmitting.load());
    EXPECT_EQ(h.engine->output_level.load(), 0u);
  }
}

TEST(CaptureChain, TheClosingFrameFadesToExactSilence) {
  ChainHarness h(plain_gate(10, 20));
  auto loud = tone(FRAME_SAMPLES, 440, 0.3f);
  h.push(loud);
  h.push(loud);
  h.push(loud);  // held frame
  // The closing frame: push loud samples into a frame the gate rejects? A
  // rejected frame must be quiet, so close on a faint tone and check the ramp.
  std::array<float, FRAME_SAMPLES> faint;
  auto t = tone(FRAME_SAMPLES, 440, 0.005f);
  std::copy(t.begin(), t.end(), faint.begin());
  h.push(faint);  // held (hold 20: one extra frame)
  std::copy(t.begin(), t.end(), faint.begin());
  process_capture_frame(*h.processor, faint);
  EXPECT_EQ(h.drain().size(), 1u);
  EXPECT_EQ(faint[FRAME_SAMPLES - 1], 0.0f);
  EXPECT_FLOAT_EQ(h.processor->gate_fade, 0.0f);
  EXPECT_TRUE(h.push(faint).empty());
}

TEST(CaptureChain, GateZeroSendsEveryFrame) {
  ChainHarness h(json{{"gate", 0}});
  std::size_t sent = 0;
  for (int i = 0; i < 20; ++i) sent += h.push(i % 2 ? SILENCE : tone(FRAME_SAMPLES, 300, 0.2f)).size();
  EXPECT_EQ(sent, 20u);
}

TEST(CaptureChain, TheLeadInSendsTheQuietFramesBeforeTheWords) {
  // At least three kept frames go out ahead of the opening one; frames
  // between the lead-in threshold and the gate count as the start of the
  // words, with one more quiet frame, up to the lead length. It works
  // without a speech requirement too (the default).
  struct Case {
    int lead_ms;
    int speech;
    int rising_frames;
    std::size_t sent_on_opening;  // lead-in frames plus the opening one
  };
  const Case cases[] = {
      {120, 1, 0, 4}, {120, 1, 2, 4}, {120, 1, 3, 5}, {120, 1, 7, 7}, {40, 1, 3, 3},
      {20, 1, 3, 2},  {0, 1, 3, 1},   {120, 0, 0, 4}, {120, 0, 4, 6},
  };
  for (const Case& c : cases) {
    json s = {{"noise", true}, {"strength", 1},     {"speech", c.speech}, {"adaptive", false},
              {"gate", 20},    {"highpass", false}, {"auto", false},      {"lead", c.lead_ms}};
    ChainHarness h(s);
    std::size_t offset = 0;
    auto next = [&](float amplitude) {
      auto f = tone(FRAME_SAMPLES, 700, amplitude, offset);
      offset += FRAME_SAMPLES;
      return h.push(f).size();
    };
    std::size_t early = 0;
    for (int i = 0; i < 10; ++i) early += next(0.001f);
    for (int i = 0; i < c.rising_frames; ++i) early += next(0.022f);
    EXPECT_EQ(early, 0u);
    EXPECT_EQ(next(0.4f), c.sent_on_opening) << c.lead_ms << " ms, " << c.rising_frames;
    EXPECT_EQ(next(0.4f), 1u);
  }
}

TEST(CaptureChain, AVoicePacketIsQueuedOnlyWhileFewerThanTwelveCommandsWait) {
  for (std::size_t waiting : {0u, 11u, 12u, 20u}) {
    auto engine = active_engine({{"gate", 0}});
    auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
    for (std::size_t i = 0; i < waiting; ++i) tx.try_send(NetCommand(nlohmann::json::object()));
    std::string error;
    auto p = new_capture_processor(engine, tx, 96000, error);
    ASSERT_TRUE(p) << error;
    std::array<float, FRAME_SAMPLES> frame{};
    process_capture_frame(*p, frame);
    EXPECT_EQ(rx.waiting(), waiting < AUDIO_BACKLOG_LIMIT ? waiting + 1 : waiting) << waiting;
  }
}

TEST(CaptureChain, NonFiniteSamplesAreSilence) {
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    ChainHarness h(json{{"gate", 0}});
    std::vector<float> frame(FRAME_SAMPLES, bad);
    TestDecoder dec;
    double energy = 0;
    for (int i = 0; i < 5; ++i) {
      auto packets = h.push(frame);
      ASSERT_EQ(packets.size(), 1u);
      energy += rms(dec.decode(packets[0]));
      EXPECT_EQ(h.engine->input_level.load(), 0u);
      EXPECT_EQ(h.engine->output_level.load(), 0u);
    }
    EXPECT_LT(energy, 1e-3);
  }
}

TEST(CaptureChain, MutedPushToTalkAndInactiveFramesSendNothing) {
  auto loud = tone(FRAME_SAMPLES, 440, 0.3f);
  {
    ChainHarness h(json{{"gate", 0}});
    apply_voice_settings(*h.engine, {{"gate", 0}}, true, false);
    EXPECT_TRUE(h.push(loud).empty());
    EXPECT_EQ(h.engine->input_level.load(), 0u);
  }
  {
    ChainHarness h(json{{"gate", 0}, {"ptt", true}, {"ptt_key", 3}});
    std::uint32_t asked = 0;
    bool held = false;
    h.engine->ptt_key_down = [&](std::uint32_t vk) {
      asked = vk;
      return held;
    };
    EXPECT_TRUE(h.push(loud).empty());
    EXPECT_EQ(asked, 119u);
    held = true;
    EXPECT_EQ(h.push(loud).size(), 1u);
  }
  {
    ChainHarness h(json{{"gate", 0}});
    h.engine->active = false;
    EXPECT_TRUE(h.push(loud).empty());
  }
}

TEST(CaptureChain, TheMicrophoneTestIgnoresPushToTalkAndLoopsBackAsSenderOne) {
  ChainHarness h({{"gate", 0}, {"ptt", true}, {"buffer", 20}}, false);
  h.push(tone(FRAME_SAMPLES, 440, 0.3f));
  std::lock_guard held(h.engine->lock);
  ASSERT_TRUE(h.engine->receivers.contains(1));
  EXPECT_EQ(h.engine->receivers.at(1).queue.size(), FRAME_SAMPLES);
}

TEST(CaptureChain, WhileTheNoiseIsMeasuredNothingIsLoopedBack) {
  ChainHarness h({{"gate", 0}}, false);
  start_noise_calibration(*h.engine);
  for (int i = 0; i < 10; ++i) h.push(tone(FRAME_SAMPLES, 440, 0.3f));
  {
    std::lock_guard held(h.engine->lock);
    EXPECT_TRUE(h.engine->receivers.empty());
  }
  EXPECT_EQ(h.engine->output_level.load(), 0u);
  EXPECT_FLOAT_EQ(calibrate_noise_floor(*h.engine).progress, 10.0f / 150.0f);
}

TEST(CaptureChain, FramesCutBeforeAMuteToggleAreDroppedByTheEncoderThread) {
  auto engine = active_engine({{"gate", 0}});
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  std::string error;
  auto p = new_capture_processor(engine, tx, 96000, error);
  ASSERT_TRUE(p);
  auto [frames_tx, frames_rx] = make_spsc_queue<AudioFrame>(3);
  AudioFrame old_frame;
  old_frame.device_gen = 0;
  frames_tx.try_send(old_frame);
  frames_tx.try_send(old_frame);
  apply_voice_settings(*engine, {{"gate", 0}}, true, false);
  apply_voice_settings(*engine, {{"gate", 0}}, false, false);  // generation 2
  AudioFrame fresh;
  fresh.device_gen = engine->device_gen.load();
  frames_tx.try_send(fresh);
  std::thread worker(run_capture_thread, std::move(frames_rx), std::move(p));
  {
    auto drop = std::move(frames_tx);  // the capture stream goes away
  }
  worker.join();
  EXPECT_EQ(rx.waiting(), 1u);
}

TEST(CaptureChain, AStoppedSessionEndsTheEncoderThread) {
  auto engine = active_engine({{"gate", 0}});
  std::string error;
  auto p = new_capture_processor(engine, CommandSender{}, 96000, error);
  ASSERT_TRUE(p) << error;
  const long holders_without_processor = engine.use_count() - 1;
  auto [frames_tx, frames_rx] = make_spsc_queue<AudioFrame>(3);
  std::promise<void> ended;
  std::future<void> thread_ended = ended.get_future();
  std::thread worker([rx = std::move(frames_rx), p = std::move(p), &ended]() mutable {
    run_capture_thread(std::move(rx), std::move(p));
    ended.set_value();
  });
  // While the session runs, frames keep the thread at work.
  ASSERT_TRUE(frames_tx.try_send(AudioFrame{}));
  EXPECT_EQ(thread_ended.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

  stop_voice(*engine);
  ASSERT_TRUE(frames_tx.try_send(AudioFrame{}));
  // The capture stream (the frame queue's sender) is still there: the thread
  // ends because the session stopped, and lets its encoder go.
  const bool in_time = thread_ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!in_time) frames_tx = SpscSender<AudioFrame>();  // let the join below return
  worker.join();
  EXPECT_TRUE(in_time) << "the encoder thread kept running after the session stopped";
  EXPECT_EQ(engine.use_count(), holders_without_processor) << "the processor was not released";
}

TEST(CaptureChain, HumNotchesRemoveTheMainsFrequencyAndItsHarmonics) {
  struct Case {
    int hum;
    double hz;
    bool removed;
  };
  const Case cases[] = {{50, 50, true},  {50, 100, true}, {50, 150, true}, {60, 60, true},
                        {60, 180, true}, {55, 50, false}, {0, 60, false},  {50, 440, false}};
  for (const Case& c : cases) {
    json s = plain_gate(0);
    s["hum"] = c.hum;
    ChainHarness h(s, false);
    h.processor->packet_sender = CommandSender{};
    std::array<float, FRAME_SAMPLES> frame;
    double in = 0, out = 0;
    for (int i = 0; i < 100; ++i) {
      auto t = tone(FRAME_SAMPLES, c.hz, 0.3f, i * FRAME_SAMPLES);
      std::copy(t.begin(), t.end(), frame.begin());
      process_capture_frame(*h.processor, frame);
      if (i >= 50) {
        in += rms(t);
        out += rms(frame);
      }
    }
    double ratio_db = 20 * std::log10(out / in);
    if (c.removed) EXPECT_LT(ratio_db, -20.0) << c.hum << " Hz setting, tone " << c.hz;
    else EXPECT_GT(ratio_db, -1.0) << c.hum << " Hz setting, tone " << c.hz;
  }
}

// The lag, in samples, at which what a stage gives back best matches
// broadband bursts it was given, one 480-sample block at a time.
template <typename Process>
std::size_t measured_lag(Process process) {
  std::uint32_t seed = 1;
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f;
  };
  std::vector<float> in(300 * BLOCK_SAMPLES), out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    double t = double(i) / 48000.0;
    float env = std::fmod(t, 0.5) < 0.25 ? 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 3 * t)) : 0.0f;
    in[i] = env * noise() + 0.01f * noise();
  }
  for (std::size_t b = 0; b < 300; ++b) {
    std::copy_n(&in[b * BLOCK_SAMPLES], BLOCK_SAMPLES, &out[b * BLOCK_SAMPLES]);
    process(&out[b * BLOCK_SAMPLES]);
  }
  std::size_t best = 0;
  double best_value = -1;
  for (std::size_t lag = 0; lag < 960; ++lag) {
    double s = 0;
    for (std::size_t i = 48000; i + lag < in.size(); ++i) s += double(in[i]) * out[i + lag];
    if (s > best_value) {
      best_value = s;
      best = lag;
    }
  }
  return best;
}

TEST(CaptureChain, TheSuppressorDelayMatchesTheDryPath) {
  auto ns = NoiseSuppressor::create();
  ASSERT_TRUE(ns);
  EXPECT_NEAR(double(measured_lag([&](float* block) { ns->process(block); })), double(NOISE_SUPPRESSOR_DELAY), 8.0);
}

TEST(CaptureChain, TheEchoCancellerDelaysTheMicrophoneByItsKnownLag) {
  // Nothing plays, so nothing is taken out: what is left is the canceller's
  // own delay, which the call's delay figures count.
  std::string error;
  auto ec = EchoCanceller::create(error);
  ASSERT_TRUE(ec) << error;
  const std::vector<float> quiet(BLOCK_SAMPLES, 0.0f);
  std::size_t lag = measured_lag([&](float* block) {
    ec->far_end(quiet.data());
    ec->process(block);
  });
  EXPECT_NEAR(double(lag), double(ECHO_CANCELLER_DELAY), 8.0);
}

TEST(CaptureChain, BackgroundAttenuationRisesAtOnceAndFallsOverAFrame) {
  float gain = 1.0f;
  std::uint8_t hold = 0;
  std::vector<float> x(FRAME_SAMPLES, 1.0f);
  ramp_gain(gain, hold, x, 0.0f, 12.0f);  // no speech: fall towards -12 dB by a quarter
  float m = std::pow(10.0f, -12.0f / 20.0f);
  EXPECT_NEAR(gain, 1.0f + (m - 1.0f) * 0.25f, 1e-6);
  EXPECT_NEAR(x.back(), gain, 1e-6);
  EXPECT_NEAR(x.front(), 1.0f + (gain - 1.0f) / 960.0f, 1e-6);
  std::fill(x.begin(), x.end(), 1.0f);
  float low = gain;
  ramp_gain(gain, hold, x, 0.9f, 12.0f);  // speech: back to 1 within 120 samples
  EXPECT_EQ(gain, 1.0f);
  EXPECT_EQ(hold, 6);
  EXPECT_NEAR(x[0], low + (1.0f - low) / 120.0f, 1e-6);
  EXPECT_EQ(x[119], 1.0f);
  for (int i = 0; i < 6; ++i) ramp_gain(gain, hold, x, 0.0f, 12.0f);
  EXPECT_EQ(gain, 1.0f);  // held for six frames after speech
  EXPECT_EQ(hold, 0);
  ramp_gain(gain, hold, x, 0.0f, 12.0f);
  EXPECT_LT(gain, 1.0f);
}

TEST(CaptureChain, AutomaticGainLearnsFromSpeechNeverFromNoiseAlone) {
  // Steady hiss loud enough to hold the gate open, from the suppressor's
  // first frame on: it hears no speech in it (once past its first guesses),
  // so the gain stays where it was.
  json s = {{"gate", 1}, {"adaptive", false}, {"highpass", false}, {"echo", false}, {"max_gain", 12}};
  ChainHarness h(s);
  std::uint32_t seed = 5;
  std::vector<float> frame(FRAME_SAMPLES);
  std::size_t sent = 0;
  for (int i = 0; i < 150; ++i) {
    for (float& x : frame) {
      seed = seed * 1664525u + 1013904223u;
      x = 0.02f * static_cast<float>(static_cast<std::int32_t>(seed) / 2147483648.0);
    }
    sent += h.push(frame).size();
  }
  EXPECT_GT(sent, 100u);
  EXPECT_LE(h.processor->agc_gain, 1.0f);
}
