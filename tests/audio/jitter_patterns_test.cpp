// A sender's packets arrive late, early, lost, twice, out of order or after
// a stall; the receive buffer keeps playing and never outgrows its ring.
#include <gtest/gtest.h>

#include <random>

#include "audio/mixer.h"
#include "audio/receive_buffers.h"
#include "audio_test_support.h"

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

// `seq` only selects which encoded packet is delivered; the receiver is handed the bytes and the
// arrival time, not this number.
struct Arrival {
  int seq;
  double at_ms;
};

struct Pattern {
  const char* name;
  std::vector<Arrival> arrivals;
  double min_played;  // share of 10 ms buffers after the start that carry the tone
};

constexpr int PACKETS = 500;  // 10 s

// `shape` gets a packet's index and nominal time and returns when it arrives, or nullopt if it is
// lost.
std::vector<Arrival> schedule(double period_ms, std::function<std::optional<double>(int, double)> shape) {
  std::vector<Arrival> a;
  for (int i = 0; i < PACKETS; ++i) {
    double nominal = i * period_ms;
    if (auto t = shape(i, nominal)) a.push_back({i, *t});
  }
  // Stable, so packets arriving at the same instant keep their sending order. In the stall pattern
  // packet 115 is also due at 2300 ms and has to stay behind 100 to 114.
  std::stable_sort(a.begin(), a.end(), [](const Arrival& x, const Arrival& y) { return x.at_ms < y.at_ms; });
  return a;
}

std::vector<Pattern> patterns() {
  // The fixed seed makes runs repeatable. The random patterns draw from this one generator in
  // turn, so adding or moving one changes the arrivals of those after it.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> j8(0, 8), j40(0, 40), loss(0, 1);
  std::vector<Pattern> p;
  p.push_back({"steady", schedule(20, [](int, double t) { return t; }), 0.99});
  p.push_back({"jitter 8 ms", schedule(20, [&](int, double t) { return t + j8(rng); }), 0.97});
  // A delay of up to 40 ms exceeds the 20 ms spacing, so packets can overtake each other here,
  // which 8 ms of jitter cannot cause.
  p.push_back({"jitter 40 ms", schedule(20, [&](int, double t) { return t + j40(rng); }), 0.9});
  p.push_back({"random loss 10 %",
               schedule(20,
                        [&](int, double t) -> std::optional<double> {
                          if (loss(rng) < 0.1) return std::nullopt;
                          return t;
                        }),
               0.8});
  p.push_back({"bursts of 5 lost",
               schedule(20,
                        [](int i, double t) -> std::optional<double> {
                          if (i % 50 >= 45) return std::nullopt;
                          return t;
                        }),
               0.85});
  // Packet 1 arrives at -0.5 ms and packet 0 at 20.5, then 3 at 39.5 and 2 at 60.5: the order is
  // wrong while the spacing stays near 20 ms.
  p.push_back({"pairs swapped", schedule(20, [](int i, double t) { return i % 2 ? t - 20.5 : t + 20.5; }), 0.97});
  // A 300 ms stall: packets 100 to 114 all arrive at once.
  p.push_back(
      {"stall then burst", schedule(20, [](int i, double t) { return (i >= 100 && i < 115) ? 2300.0 : t; }), 0.9});
  {
    auto a = schedule(20, [](int, double t) { return t; });
    auto dup = a;
    // The copy comes 1 ms after its original, so it falls before the next packet.
    for (auto& x : dup) x.at_ms += 1;
    a.insert(a.end(), dup.begin(), dup.end());
    std::stable_sort(a.begin(), a.end(), [](const Arrival& x, const Arrival& y) { return x.at_ms < y.at_ms; });
    p.push_back({"every packet twice", a, 0.99});
  }
  // Packets come every 19.4 ms but last 20 ms, so over the run about 290 ms of surplus sound has
  // to be absorbed.
  p.push_back({"sender clock 3 % fast", schedule(20 / 1.03, [](int, double t) { return t; }), 0.97});
  p.push_back({"sender clock 3 % slow", schedule(20 * 1.03, [](int, double t) { return t; }), 0.9});
  p.push_back({"long silence",
               schedule(20,
                        [](int i, double t) -> std::optional<double> {
                          // Packet 199 arrives at 3980 ms and packet 400 at 11000 ms, a gap of
                          // about 7 s: 4 s of dropped packets plus the 3 s shift.
                          if (i >= 200 && i < 400) return std::nullopt;
                          return i >= 400 ? t + 3000 : t;
                        }),
               0.42});  // 4 s of the 12.8 s carry nothing
  return p;
}

}  // namespace

TEST(JitterPatterns, TheReceiveBufferKeepsPlayingAndNeverOutgrowsItsRing) {
  TestEncoder enc;
  std::vector<std::vector<std::uint8_t>> packets;
  // One encoder and a running offset make a single unbroken tone. The packets are encoded once and
  // reused, while each pattern gets its own engine, so drops and buffered sound don't carry over.
  for (int i = 0; i < PACKETS; ++i) packets.push_back(enc.encode(tone(960, 440, 0.3f, i * 960)));

  for (const Pattern& pattern : patterns()) {
    auto e = active_engine();
    auto [tx, rx] = make_spsc_queue<FarEndBlock>(1);
    PlaybackState out = new_playback_state(e, {48000, 2, AudioSampleFormat::f32}, std::move(tx));
    // Time is simulated: arrivals are stamped relative to `base` and each loop step plays 10 ms,
    // so nothing sleeps.
    auto base = MonoClock::now();
    std::size_t next = 0, played = 0, buffers = 0, largest = 0;
    double end_ms = pattern.arrivals.back().at_ms + 200;
    std::vector<float> buffer(480 * 2);
    for (double now = 0; now < end_ms; now += 10) {
      while (next < pattern.arrivals.size() && pattern.arrivals[next].at_ms <= now) {
        const Arrival& a = pattern.arrivals[next++];
        auto at =
            base + std::chrono::duration_cast<MonoClock::duration>(std::chrono::duration<double, std::milli>(a.at_ms));
        receive_voice_packet_at(*e, 3, packets[a.seq], at);
        std::lock_guard held(e->lock);
        // Measured after every packet, before playback takes samples out, so that the peak within
        // a burst is seen.
        largest = std::max(largest, e->receivers.at(3).queue.size());
      }
      on_playback_data(out, AudioSampleFormat::f32, buffer.data(), 480);
      for (float x : buffer) ASSERT_TRUE(std::isfinite(x));
      // Leaves out the first 200 ms, while the buffer fills, and the run-out from 100 ms before
      // the last arrival. The steady pattern keeps 968 buffers, of which 0.99 lets 9 miss the
      // tone.
      if (now >= 200 && now < end_ms - 300) {
        ++buffers;
        // The full tone has an RMS of about 0.21, so a buffer counts from roughly half that level.
        if (rms(buffer) > 0.1) ++played;
      }
    }
    // Twelve frames of 20 ms are 240 ms, the same bound that buffered_ms is held to at the end.
    EXPECT_LE(largest, (6 + 5 + 1) * FRAME_SAMPLES) << pattern.name;
    EXPECT_LE(largest, RECEIVER_QUEUE_PAIRS) << pattern.name;
    double share = double(played) / double(buffers);
    EXPECT_GE(share, pattern.min_played) << pattern.name;
    VoiceStats s = voice_stats(*e);
    std::string name = pattern.name;
    // A burst after a stall is cut back; a sender that runs steadily ahead
    // is held near the target by shrinking, with no cut at all.
    if (name == "stall then burst") {
      EXPECT_GT(s.drops, 0u) << name;
    }
    if (name == "sender clock 3 % fast") {
      EXPECT_EQ(s.drops, 0u) << name;
      EXPECT_LE(s.buffered_ms, 60u) << name;
    }
    EXPECT_LE(s.buffered_ms, 240u) << pattern.name;
  }
}
