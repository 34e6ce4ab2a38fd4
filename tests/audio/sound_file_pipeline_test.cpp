// Whole voice paths on sound files: a speaker's WAV through the microphone
// chain, Opus, a listener's receive buffer and mixer into an output WAV; and
// a synthetic echo of the far end cancelled by the chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "audio/mixer.h"
#include "audio/receive_buffers.h"
#include "audio_test_support.h"
#include "wav_file.h"

using namespace audio_test;
using nlohmann::json;

namespace {

// Voiced syllables (a glottal pulse train through two formant-like
// resonances) about four times a second, in phrases with pauses.
std::vector<float> speech_like(double seconds, unsigned seed, std::vector<bool>* voiced_frames = nullptr) {
  // Times are turned into samples at a fixed 48 kHz, and a fractional sample is cut off: 8.0 s
  // gives 384,000 samples.
  std::size_t n = static_cast<std::size_t>(seconds * 48000);
  std::vector<float> out(n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  double phase = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  auto resonator = [](double f, double bw, double& a1, double& a2) {
    // A two-pole resonator used as y = x + a1*y1 + a2*y2. A positive bandwidth keeps r below 1, so
    // the ringing dies away; for 90 Hz, r is about 0.994. A wider bandwidth makes r smaller and
    // the decay faster.
    double r = std::exp(-std::numbers::pi * bw / 48000.0);
    a1 = 2 * r * std::cos(2 * std::numbers::pi * f / 48000.0);
    a2 = -r * r;
  };
  double a1, a2, b1, b2;
  for (std::size_t i = 0; i < n; ++i) {
    double t = double(i) / 48000.0;
    // Phrases repeat every 2 s: syllables for the first 1.3 s, then exact zeros. The tests below
    // cut their speech and pause windows to these two numbers, so change them together.
    double phrase = std::fmod(t, 2.0);
    double syllable = std::sin(std::numbers::pi * std::fmod(t * 4.0, 1.0));
    double env = phrase < 1.3 ? syllable * syllable : 0.0;
    // The pitch glides 40 Hz either side of 120 and steps up by 0, 10 or 20 Hz with the syllable,
    // so it stays between 80 and 180 Hz.
    double f0 = 120 + 40 * std::sin(2 * std::numbers::pi * 0.7 * t) + 10 * std::floor(std::fmod(t * 4, 3));
    phase += f0 / 48000.0;
    double pulse = 0;
    // Subtracting 1 instead of resetting to 0 keeps the fraction left over, so the average pitch
    // stays right when a period is no whole number of samples.
    if (phase >= 1) {
      phase -= 1;
      pulse = 1;
    }
    pulse += 0.02 * (u(rng) - 0.5);
    // The vowel changes every quarter second, just where the squared sine of the envelope is zero,
    // so switching coefficients while the filter state carries on makes no audible click.
    int vowel = static_cast<int>(std::floor(t * 4)) % 3;
    resonator(vowel == 0 ? 700 : vowel == 1 ? 400 : 550, 90, a1, a2);
    resonator(vowel == 0 ? 1200 : vowel == 1 ? 2000 : 1700, 120, b1, b2);
    double f1 = pulse + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = f1;
    double f2 = pulse + b1 * z1 + b2 * z2;
    z2 = z1;
    z1 = f2;
    out[i] = static_cast<float>(env * (0.02 * f1 + 0.015 * f2));
  }
  // One flag per whole 960-sample frame, judged by the frame's start: frames 0 to 64 of a phrase
  // are voiced, and frame 65 starts at 1.3 s and is not. Flags are appended to whatever the vector
  // already holds.
  if (voiced_frames) {
    for (std::size_t f = 0; f + 960 <= n; f += 960) {
      double t = double(f) / 48000.0;
      voiced_frames->push_back(std::fmod(t, 2.0) < 1.3);
    }
  }
  return out;
}

// `level` is the standard deviation, so it is also roughly the RMS of the result. The fixed seed
// repeats the same noise on every call.
std::vector<float> noise(std::size_t n, float level, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0, level);
  std::vector<float> v(n);
  for (float& x : v) x = g(rng);
  return v;
}

// For amplitude ratios, hence 20 and not 10: a ratio of 10 is 20 dB. A ratio of 0 gives minus
// infinity.
double db(double ratio) { return 20 * std::log10(ratio); }

// A range past the end is clipped, and one with nothing left counts as silence (0) instead of
// reaching subspan with a bad offset.
double segment_rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
  to = std::min(to, v.size());
  if (from >= to) return 0;
  return rms(std::span(v).subspan(from, to - from));
}

std::filesystem::path temp_dir() {
  auto dir = std::filesystem::temp_directory_path() / ("kestrune-audio-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(SoundFilePipeline, SpeechWithNoiseComesOutOfTheListenersSpeakersCleaner) {
  auto dir = temp_dir();
  auto clean = speech_like(8.0, 1);
  auto hiss = noise(clean.size(), 0.004f, 2);
  std::vector<float> mic(clean.size());
  for (std::size_t i = 0; i < mic.size(); ++i) mic[i] = clean[i] + hiss[i];
  write_wav((dir / "speaker.wav").string(), mic);

  auto input = read_wav((dir / "speaker.wav").string());
  ASSERT_EQ(input.size(), mic.size());

  ChainHarness speaker(json::object());  // the default voice settings
  auto listener = active_engine();
  // The playback state takes the writing end. Nothing in this test reads far_rx, as the speaker's
  // chain belongs to another person than the listener.
  auto [far_tx, far_rx] = make_spsc_queue<FarEndBlock>(FAR_END_QUEUE_BLOCKS);
  PlaybackState speakers = new_playback_state(listener, {48000, 2, AudioSampleFormat::f32}, std::move(far_tx));
  auto clock = MonoClock::now();
  std::vector<float> output;  // mono of what the listener hears
  std::vector<float> buffer(480 * 2);
  // Each round feeds one frame in and pulls two blocks of 480 stereo frames (10 ms each) out, so
  // input and output advance at the same rate and their sample positions can be compared.
  for (std::size_t f = 0; f + FRAME_SAMPLES <= input.size(); f += FRAME_SAMPLES) {
    for (auto& packet : speaker.push(std::span(input).subspan(f, FRAME_SAMPLES)))
      receive_voice_packet_at(*listener, 42, packet, clock);
    for (int half = 0; half < 2; ++half) {
      on_playback_data(speakers, AudioSampleFormat::f32, buffer.data(), 480);
      for (std::size_t i = 0; i < 480; ++i) output.push_back((buffer[2 * i] + buffer[2 * i + 1]) * 0.5f);
    }
    // Arrival times come from this hand-driven clock, so the receive buffer sees evenly spaced
    // packets however fast the test runs.
    clock += std::chrono::milliseconds(20);
  }
  write_wav((dir / "listener.wav").string(), output);
  ASSERT_EQ(read_wav((dir / "listener.wav").string()).size(), output.size());

  for (float x : output) {
    ASSERT_TRUE(std::isfinite(x));
    ASSERT_LT(std::fabs(x), 0.99f);
  }

  // The delay from the speaker's microphone to the listener's speakers: the
  // lag that best matches the loudness envelopes (10 ms steps).
  auto envelope = [](const std::vector<float>& v) {
    std::vector<double> e;
    for (std::size_t i = 0; i + 480 <= v.size(); i += 480) e.push_back(rms(std::span(v).subspan(i, 480)));
    return e;
  };
  auto ein = envelope(clean), eout = envelope(output);
  std::size_t best_lag = 0;
  double best = -1;
  // Lags of 0 to 190 ms are tried. The strict comparison keeps the shortest lag on a tie; a silent
  // output therefore yields lag 0 and is caught by the speech level check further down.
  for (std::size_t lag = 0; lag < 20; ++lag) {
    double s = 0;
    for (std::size_t i = 0; i + lag < eout.size() && i < ein.size(); ++i) s += ein[i] * eout[i + lag];
    if (s > best) {
      best = s;
      best_lag = lag;
    }
  }
  std::size_t delay = best_lag * 480;
  EXPECT_LE(delay, 4800u) << "pipeline delay " << best_lag * 10 << " ms";
  std::printf("microphone-to-speaker delay through chain, Opus and buffer: %zu ms\n", best_lag * 10);

  // Speech comes through at a working level; the pauses between phrases
  // (past the gate's hold) are far quieter than the noise that went in.
  double speech_in = 0, speech_out = 0, pause_in = 0, pause_out = 0;
  int phrases = 0;
  // Phrases starting at 2, 4 and 6 s are measured; the first one is left out, so start-up effects
  // don't count.
  for (double start = 2.0; start + 2.0 <= 8.0; start += 2.0, ++phrases) {
    auto s = static_cast<std::size_t>(start * 48000);
    // Speech is taken from 0.1 to 1.2 s of a phrase, inside its 1.3 s. The pause is taken from 1.8
    // to 2.0 s, half a second after the voice stops.
    speech_in += segment_rms(input, s + 4800, s + 57600);
    speech_out += segment_rms(output, s + 4800 + delay, s + 57600 + delay);
    pause_in += segment_rms(input, s + 62400 + 24000, s + 96000);
    // Only the start is shifted by the delay. The window shrinks instead of running past the
    // phrase: with a delay of 4800 samples, 4800 of the 9600 remain.
    pause_out += segment_rms(output, s + 62400 + 24000 + delay, s + 96000);
  }
  double contrast_in = db(speech_in / pause_in);
  // The output pause may be exact silence, and the floor keeps the division finite.
  double contrast_out = db(speech_out / std::max(pause_out, 1e-9));
  std::printf("speech over pause: %.1f dB in, %.1f dB out\n", contrast_in, contrast_out);
  EXPECT_GT(speech_out / phrases, 0.03);
  // 15 dB more contrast means the pauses drop about 5.6 times further below the speech than they
  // did at the microphone.
  EXPECT_GT(contrast_out, contrast_in + 15.0);
  // A failed ASSERT returns before this line, which leaves both WAV files behind for listening.
  std::filesystem::remove_all(dir);
}

TEST(SoundFilePipeline, TheEchoCancellerRemovesTheFarEndFromTheMicrophone) {
  // A listener hears a remote voice on loudspeakers; the microphone picks it
  // up 30 ms later, softened and with a reflection. With cancellation on, the
  // listener's own outgoing signal carries far less of it.
  auto far_voice = speech_like(10.0, 3);
  // The remote voice is encoded once, so both runs below receive identical packets.
  TestEncoder remote;
  std::vector<std::vector<std::uint8_t>> far_packets;
  for (std::size_t f = 0; f + FRAME_SAMPLES <= far_voice.size(); f += FRAME_SAMPLES)
    far_packets.push_back(remote.encode(std::span(far_voice).subspan(f, FRAME_SAMPLES)));

  // Builds a new chain, playback state and decoder per call, so nothing learnt in one run leaks
  // into the next. With the same hiss seed and the other settings equal, the echo switch alone
  // makes the difference.
  auto run = [&](bool echo_on) {
    json settings = {{"echo", echo_on}, {"gate", 0}, {"noise", false}, {"auto", false}};
    ChainHarness me(settings);
    auto [far_tx, far_rx] = make_spsc_queue<FarEndBlock>(FAR_END_QUEUE_BLOCKS);
    // This queue ties the two halves together: playback holds the writing end and the microphone
    // chain the reading end. It has to be in place before the first block is played.
    me.processor->echo_far_end = std::move(far_rx);
    PlaybackState speakers = new_playback_state(me.engine, {48000, 2, AudioSampleFormat::f32}, std::move(far_tx));
    auto hiss = noise(far_voice.size() + 48000, 0.0005f, 4);
    std::vector<float> played;  // what the loudspeakers emit, mono
    std::vector<float> sent;
    TestDecoder decoder;
    auto clock = MonoClock::now();
    std::vector<float> buffer(480 * 2);
    constexpr std::size_t echo_delay = 1440;  // 30 ms
    for (std::size_t f = 0; f < far_packets.size(); ++f) {
      receive_voice_packet_at(*me.engine, 9, far_packets[f], clock);
      clock += std::chrono::milliseconds(20);
      // Playback comes before the microphone frame is built, so `played` already covers the
      // current 20 ms and every delayed index below stays within it.
      for (int half = 0; half < 2; ++half) {
        on_playback_data(speakers, AudioSampleFormat::f32, buffer.data(), 480);
        for (std::size_t i = 0; i < 480; ++i) played.push_back((buffer[2 * i] + buffer[2 * i + 1]) * 0.5f);
      }
      std::vector<float> mic(FRAME_SAMPLES);
      for (std::size_t i = 0; i < FRAME_SAMPLES; ++i) {
        std::size_t at = f * FRAME_SAMPLES + i;
        float direct = at >= echo_delay ? played[at - echo_delay] : 0.0f;
        // The reflection arrives 700 samples after the direct sound, 2140 samples or about 45 ms
        // after playback. Before that much has been played, it counts as silence.
        float reflection = at >= echo_delay + 700 ? played[at - echo_delay - 700] : 0.0f;
        mic[i] = 0.4f * direct + 0.15f * reflection + hiss[at];
      }
      for (auto& packet : me.push(mic)) {
        auto pcm = decoder.decode(packet);
        sent.insert(sent.end(), pcm.begin(), pcm.end());
      }
    }
    // Skip the first 3 s in which the canceller converges.
    return segment_rms(sent, 3 * 48000, sent.size());
  };
  double without = run(false);
  double with = run(true);
  double reduction = db(without / std::max(with, 1e-9));
  std::printf("echo reduction: %.1f dB\n", reduction);
  // Shows that the echo really reaches the outgoing signal when nothing cancels it; otherwise the
  // reduction would compare nothing with nothing.
  EXPECT_GT(without, 0.01);
  EXPECT_GT(reduction, 15.0);
}
