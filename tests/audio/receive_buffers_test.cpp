#include <gtest/gtest.h>

#include "audio/mixer.h"
#include "audio/receive_buffers.h"
#include "audio/voice_engine.h"
#include "audio_test_support.h"

using namespace audio_test;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> voice_packet(float amplitude = 0.3f) {
  TestEncoder enc;
  return enc.encode(tone(960, 440, amplitude));
}

std::size_t queued(VoiceEngine& e, std::int64_t id) {
  std::lock_guard held(e.lock);
  auto it = e.receivers.find(id);
  return it == e.receivers.end() ? SIZE_MAX : it->second.queue.size();
}

bool has_receiver(VoiceEngine& e, std::int64_t id) {
  std::lock_guard held(e.lock);
  return e.receivers.contains(id);
}

}  // namespace

TEST(ReceiveBuffers, PacketsOutsideOneTo1400BytesCreateNoReceiver) {
  auto base = voice_packet();
  struct Case {
    std::vector<std::uint8_t> packet;
    bool accepted;
  };
  const Case cases[] = {
      {padded_packet(base, 1400), true},
      {padded_packet(base, 1401), false},
      {{}, false},
      {base, true},
  };
  for (const Case& c : cases) {
    auto e = active_engine({{"buffer", 20}});
    receive_voice_packet(*e, 3, c.packet);
    EXPECT_EQ(has_receiver(*e, 3), c.accepted) << c.packet.size();
    if (c.accepted) {
      EXPECT_EQ(queued(*e, 3), 960u);
    }
  }
}

TEST(ReceiveBuffers, NothingIsReceivedWhileInactiveOrDeafened) {
  auto e = new_shared_voice_engine();
  apply_voice_settings(*e, json::object(), false, false);
  receive_voice_packet(*e, 3, voice_packet());
  EXPECT_FALSE(has_receiver(*e, 3));
  e->active = true;
  apply_voice_settings(*e, json::object(), false, true);
  receive_voice_packet(*e, 3, voice_packet());
  EXPECT_FALSE(has_receiver(*e, 3));
}

TEST(ReceiveBuffers, AFortyMillisecondPacketLeavesAnIdleEmptyReceiver) {
  auto e = active_engine();
  TestEncoder enc;
  auto packet = enc.encode(tone(1920, 440, 0.3f), 1920);
  receive_voice_packet(*e, 4, packet);
  ASSERT_TRUE(has_receiver(*e, 4));
  std::lock_guard held(e->lock);
  EXPECT_EQ(e->receivers.at(4).queue.size(), 0u);
  EXPECT_FALSE(e->receivers.at(4).playing);
}

TEST(ReceiveBuffers, StreamAudioIsHeardOnlyFromTheWatchedUser) {
  TestEncoder stereo(2);
  auto packet = stereo.encode(tone(960, 300, 0.3f, 0, 2));
  for (std::int64_t watched : {0, 8}) {
    auto e = active_engine();
    set_watched_stream(*e, watched);
    receive_voice_packet(*e, -7, packet);
    EXPECT_FALSE(has_receiver(*e, -7)) << watched;
  }
  auto e = active_engine({{"stream_volume", 50}});
  set_watched_stream(*e, 7);
  receive_voice_packet(*e, -7, packet);
  ASSERT_TRUE(has_receiver(*e, -7));
  std::lock_guard held(e->lock);
  EXPECT_FLOAT_EQ(e->receivers.at(-7).volume, 0.5f);
  EXPECT_EQ(e->receivers.at(-7).channels, 2);
  EXPECT_EQ(e->receivers.at(-7).queue.size(), 960u);
}

TEST(ReceiveBuffers, TheMinimumSenderKeyIsRefused) {
  auto e = active_engine();
  set_watched_stream(*e, std::numeric_limits<std::int64_t>::min());
  receive_voice_packet(*e, std::numeric_limits<std::int64_t>::min(), voice_packet());
  receive_voice_packet(*e, 0, voice_packet());
  std::lock_guard held(e->lock);
  EXPECT_TRUE(e->receivers.empty());
}

TEST(ReceiveBuffers, JitterFollowsArrivalGapsButIgnoresPausesAndResetsAfterSilence) {
  auto e = active_engine();
  auto p = voice_packet();
  auto t = MonoClock::now();
  auto jitter = [&] {
    std::lock_guard held(e->lock);
    return e->receivers.at(9).jitter_ms;
  };
  receive_voice_packet_at(*e, 9, p, t);
  EXPECT_EQ(jitter(), 0.0f);
  t += 50ms;  // deviation 30 ms
  receive_voice_packet_at(*e, 9, p, t);
  EXPECT_NEAR(jitter(), 30.0f * 0.12f, 1e-3);
  float before = jitter();
  t += 200ms;
  receive_voice_packet_at(*e, 9, p, t);
  EXPECT_FLOAT_EQ(jitter(), before);
  t += 21ms;  // deviation 1, below the estimate: slow fall
  receive_voice_packet_at(*e, 9, p, t);
  EXPECT_NEAR(jitter(), before + (1.0f - before) * 0.035f, 1e-3);
  t += 3s;
  receive_voice_packet_at(*e, 9, p, t);
  EXPECT_EQ(jitter(), 0.0f);
}

TEST(ReceiveBuffers, TargetDepthFollowsSettingsAndJitter) {
  struct Case {
    std::uint32_t buffer;
    bool automatic, stream;
    float jitter;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {2, true, false, 6.9f, 2}, {2, true, false, 7.0f, 3},   {2, true, false, 19.0f, 5},
      {2, true, false, 0.0f, 2}, {2, false, false, 40.0f, 2}, {1, false, true, 0.0f, 2},
      {1, true, true, 0.0f, 2},  {5, true, false, 60.0f, 5},  {1, true, false, 1000.0f, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(target_buffer_frames(c.buffer, c.automatic, c.stream, c.jitter), c.expected)
        << c.buffer << " " << c.jitter;
}

TEST(ReceiveBuffers, AQueueThatRanAheadIsCutBackToTheTargetWithACrossfade) {
  auto p = voice_packet();
  for (std::size_t before : {7680u, 7681u}) {
    auto e = active_engine({{"buffer", 40}, {"auto_buffer", false}});
    receive_voice_packet(*e, 2, p);
    {
      std::lock_guard held(e->lock);
      auto& q = e->receivers.at(2).queue;
      q.clear();
      for (std::size_t i = 0; i < before; ++i) q.push({1.0f, -1.0f});  // old samples
      // The newest 1920 are the ones to keep; mark them.
      for (std::size_t i = before - 1920; i < before; ++i) q.at(i) = {0.0f, 0.0f};
    }
    receive_voice_packet(*e, 2, p);
    std::lock_guard held(e->lock);
    auto& r = e->receivers.at(2);
    if (before == 7680) {
      EXPECT_EQ(r.queue.size(), 8640u);
      EXPECT_EQ(r.drops, 0u);
    } else {
      EXPECT_EQ(r.queue.size(), 2880u);
      EXPECT_EQ(r.drops, 1u);
      // The blend starts from the old samples and reaches the kept ones after 240.
      EXPECT_NEAR(r.queue.at(0).left, 1.0f - 1.0f / 240.0f, 1e-5);
      EXPECT_NEAR(r.queue.at(119).left, 0.5f, 1e-5);
      EXPECT_EQ(r.queue.at(239).left, 0.0f);
      EXPECT_EQ(r.queue.at(500).left, 0.0f);
    }
  }
}

TEST(ReceiveBuffers, PrebufferingStartsAtOnceForOneFrameAndWaitsForLonger) {
  auto p = voice_packet();
  auto e1 = active_engine({{"buffer", 20}, {"auto_buffer", false}});
  receive_voice_packet(*e1, 2, p);
  {
    std::lock_guard held(e1->lock);
    EXPECT_TRUE(e1->receivers.at(2).playing);
  }
  auto e3 = active_engine({{"buffer", 60}, {"auto_buffer", false}});
  auto t = MonoClock::now();
  receive_voice_packet_at(*e3, 2, p, t);
  {
    std::lock_guard held(e3->lock);
    EXPECT_FALSE(e3->receivers.at(2).playing);
    EXPECT_EQ(e3->receivers.at(2).start_wait, 1920u);
    e3->receivers.at(2).start_wait = 1440;  // 10 ms of playback went by
  }
  receive_voice_packet_at(*e3, 2, p, t + 10ms);
  std::lock_guard held(e3->lock);
  EXPECT_EQ(e3->receivers.at(2).start_wait, 1440u);
  EXPECT_FALSE(e3->receivers.at(2).playing);
}

TEST(ReceiveBuffers, StatsReportTheDeepestQueueAndSummedCounters) {
  auto e = active_engine();
  EXPECT_EQ(voice_stats(*e).buffered_ms, 0u);
  {
    std::lock_guard held(e->lock);
    auto& a = e->receivers[1];
    auto& b = e->receivers[2];
    for (int i = 0; i < 1920; ++i) a.queue.push({});
    for (int i = 0; i < 4800; ++i) b.queue.push({});
    a.pauses = 3;
    b.pauses = std::numeric_limits<std::uint32_t>::max();
    b.drops = 2;
  }
  VoiceStats s = voice_stats(*e);
  EXPECT_EQ(s.buffered_ms, 100u);
  EXPECT_EQ(s.pauses, std::numeric_limits<std::uint32_t>::max());  // saturates
  EXPECT_EQ(s.drops, 2u);
}

TEST(ReceiveBuffers, APersonsVolumeIsKeptForTheirNextReceiver) {
  auto e = active_engine();
  set_person_volume(*e, 5, 1.5f);
  receive_voice_packet(*e, 5, voice_packet());
  {
    std::lock_guard held(e->lock);
    EXPECT_FLOAT_EQ(e->receivers.at(5).volume, 1.5f);
  }
  set_person_volume(*e, 5, 0.25f);
  std::lock_guard held(e->lock);
  EXPECT_FLOAT_EQ(e->receivers.at(5).volume, 0.25f);
}

TEST(ReceiveBuffers, RetainingPeopleKeepsTheirVoiceAndStreamAudio) {
  auto e = active_engine();
  {
    std::lock_guard held(e->lock);
    for (std::int64_t id : {5, -5, 6, -6, 7}) e->receivers[id];
  }
  retain_receivers(*e, {5});
  {
    std::lock_guard held(e->lock);
    EXPECT_EQ(e->receivers.size(), 2u);
    EXPECT_TRUE(e->receivers.contains(5) && e->receivers.contains(-5));
  }
  retain_receivers(*e, {});
  std::lock_guard held(e->lock);
  EXPECT_TRUE(e->receivers.empty());
}

TEST(ReceiveBuffers, SpeakingMeansALoudPacketWithinTheLast280Milliseconds) {
  auto e = active_engine();
  auto t = MonoClock::now();
  EXPECT_FALSE(is_speaking_at(*e, 5, t));
  receive_voice_packet_at(*e, 5, voice_packet(0.3f), t);
  EXPECT_TRUE(is_speaking_at(*e, 5, t + 279ms));
  EXPECT_FALSE(is_speaking_at(*e, 5, t + 280ms));
  std::vector<float> silence(960, 0.0f);
  TestEncoder enc;
  receive_voice_packet_at(*e, 6, enc.encode(silence), t);
  EXPECT_FALSE(is_speaking_at(*e, 6, t + 1ms));
}

TEST(ReceiveBuffers, StoppingVoiceEndsTheSession) {
  auto e = active_engine();
  receive_voice_packet(*e, 5, voice_packet());
  e->transmitting = true;
  e->output_level = 400;
  stop_voice(*e);
  EXPECT_FALSE(e->active.load());
  EXPECT_EQ(e->session_gen.load(), 1u);
  EXPECT_FALSE(e->transmitting.load());
  EXPECT_EQ(e->output_level.load(), 0u);
  std::lock_guard held(e->lock);
  EXPECT_TRUE(e->receivers.empty());
}

TEST(ReceiveBuffers, TheLeadInAfterAPauseLeavesTheJitterEstimateAlone) {
  auto e = active_engine();
  auto p = voice_packet();
  auto t = MonoClock::now();
  auto jitter = [&] {
    std::lock_guard held(e->lock);
    return e->receivers.at(4).jitter_ms;
  };
  // Three talk spurts, each opening with four packets at once.
  for (int spurt = 0; spurt < 3; ++spurt) {
    for (int i = 0; i < 4; ++i) receive_voice_packet_at(*e, 4, p, t + std::chrono::milliseconds(i));
    t += 3ms;
    for (int i = 0; i < 20; ++i) receive_voice_packet_at(*e, 4, p, t += 20ms);
    t += 600ms;
  }
  EXPECT_LT(jitter(), 0.5f);
  // Packets bunched in the middle of a spurt are jitter.
  receive_voice_packet_at(*e, 4, p, t += 20ms);
  receive_voice_packet_at(*e, 4, p, t += 20ms);
  receive_voice_packet_at(*e, 4, p, t += 1ms);
  EXPECT_NEAR(jitter(), 19.0f * 0.12f, 0.3f);
}

TEST(ReceiveBuffers, ABurstIsPlayedOutAndTheBufferShrinksBackToItsTarget) {
  // Packets of a continuous voice arrive four at once, then one every 20 ms
  // while the mixer plays in 10 ms device buffers: the depth falls back to
  // the target within a few hundred milliseconds, without an underrun.
  for (int burst : {1, 4, 7}) {
    auto e = active_engine({{"buffer", 40}, {"auto_buffer", false}});
    TestEncoder enc;
    std::size_t offset = 0;
    auto t = MonoClock::now();
    auto next_packet = [&] {
      auto pkt = enc.encode(tone(960, 180, 0.3f, offset));
      offset += 960;
      return pkt;
    };
    for (int i = 0; i < burst; ++i) receive_voice_packet_at(*e, 3, next_packet(), t);
    std::size_t deepest_late = 0;
    for (int step = 0; step < 100; ++step) {
      {
        std::lock_guard held(e->lock);
        for (int i = 0; i < 480; ++i) mix_playback_sample(*e);
      }
      if (step % 2 == 1) receive_voice_packet_at(*e, 3, next_packet(), t += 20ms);
      if (step >= 40) deepest_late = std::max(deepest_late, queued(*e, 3));
    }
    std::lock_guard held(e->lock);
    const VoiceReceiver& r = e->receivers.at(3);
    EXPECT_EQ(r.pauses, 0u) << burst;
    EXPECT_EQ(r.drops, 0u) << burst;
    // Back at the target itself: what is left over is less than the
    // shortest stretch ever left out (2 ms).
    EXPECT_LE(deepest_late, 2u * 960 + 95) << burst;
  }
}

TEST(ReceiveBuffers, AStreamPlaysAtItsTargetWhateverThePhaseOfTheDeviceCallbacks) {
  // One packet every 20 ms after a burst that left the buffer a frame too
  // deep; the device takes 10 ms buffers on its own clock: evenly at any
  // phase against the packets, two at once (a writer whose buffer fits into
  // a file buffer comes straight back), or unevenly. Once the excess is gone
  // no packet lands on less than the target depth, and the least depth
  // after an append is the target itself, not above it.
  struct Case {
    const char* name;
    std::vector<int> gaps_us;  // between device callbacks, repeated
    int first_us;              // the first callback after the first packet
  };
  const Case cases[] = {
      {"even, early", {10000}, 1000},
      {"even, late", {10000}, 9000},
      {"two at once", {100, 19900}, 2000},
      {"two at once across a packet", {200, 19800}, 19900},
      {"uneven", {7000, 13000, 10000, 15000, 5000, 10000}, 3000},
  };
  for (const Case& c : cases) {
    auto e = active_engine({{"buffer", 40}, {"auto_buffer", false}});
    TestEncoder enc;
    std::size_t offset = 0;
    const auto start = MonoClock::now();
    auto send = [&](std::int64_t at_us) {
      receive_voice_packet_at(*e, 3, enc.encode(tone(960, 180, 0.3f, offset)),
                              start + std::chrono::microseconds(at_us));
      offset += 960;
    };
    for (int i = 0; i < 3; ++i) send(0);
    std::int64_t next_pull = c.first_us;
    std::size_t gap = 0;
    std::size_t least_late = SIZE_MAX, least_settled = SIZE_MAX;
    for (int packet = 1; packet <= 80; ++packet) {
      const std::int64_t at = packet * 20000;
      while (next_pull < at) {
        std::lock_guard held(e->lock);
        for (int i = 0; i < 480; ++i) mix_playback_sample(*e);
        next_pull += c.gaps_us[gap++ % c.gaps_us.size()];
      }
      send(at);
      std::size_t depth = queued(*e, 3);
      if (packet >= 20) least_settled = std::min(least_settled, depth);
      if (packet >= 60) least_late = std::min(least_late, depth);
    }
    std::lock_guard held(e->lock);
    const VoiceReceiver& r = e->receivers.at(3);
    EXPECT_EQ(r.pauses, 0u) << c.name;
    EXPECT_GE(least_settled, 2u * 960) << c.name;
    EXPECT_LE(least_late, 2u * 960 + 95) << c.name;
  }
}

TEST(ReceiveBuffers, TheLeftOutStretchFollowsThePitch) {
  // A stretch of whole periods is left out where the voice repeats; silence
  // may lose the most; nothing under a pitch period is ever left out.
  auto periodic = tone(960, 200.0, 0.3f);  // 240-sample period
  std::vector<float> quiet(960, 0.0f);
  struct Case {
    const std::vector<float>* signal;
    std::size_t longest;
    std::size_t expected;
  };
  const Case cases[] = {{&periodic, 480, 480}, {&periodic, 400, 240}, {&periodic, 239, 0 /* see below */},
                        {&quiet, 480, 480},    {&quiet, 300, 300},    {&quiet, 95, 0}};
  for (const Case& c : cases) {
    std::size_t skip = similar_skip(*c.signal, c.longest);
    if (c.signal == &periodic && c.longest < 240)
      EXPECT_TRUE(skip >= 96 && skip <= 239) << c.longest;  // no whole period fits: the best part of one
    else EXPECT_EQ(skip, c.expected) << c.longest;
  }
  // Leaving out a whole period of a steady tone changes nothing audible.
  std::vector<StereoPair> pairs(960);
  for (std::size_t i = 0; i < 960; ++i) pairs[i] = {periodic[i], periodic[i]};
  std::size_t n = skip_with_overlap(pairs, 240);
  ASSERT_EQ(n, 720u);
  for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(pairs[i].left, periodic[i], 1e-4) << i;
}

TEST(ReceiveBuffers, ALeadInsSilenceAheadOfTheTargetIsLeftOutButNeverTheWords) {
  // After a pause the sender's lead-in arrives all at once: four packets, the
  // first `quiet` of them at `lead_amplitude`, the rest a voice. What is
  // inaudible ahead of the target depth goes, save 3 ms in front of the
  // words (the codec's own rise into a frame may count as quiet too);
  // anything audible is played whole, however late it leaves the spurt.
  struct Case {
    int quiet;
    float lead_amplitude;
    std::size_t least, most;  // queue depth after the burst
  };
  const Case cases[] = {
      {2, 0.0f, 2 * 960, 2 * 960 + 144},    // silence ahead of two voice frames: down to the target
      {3, 0.0f, 2 * 960, 2 * 960},          // the silence reaches into the target: only the excess goes
      {2, 0.001f, 2 * 960, 2 * 960 + 144},  // -60 dBFS is inaudible
      {2, 0.02f, 4 * 960 - 240, 4 * 960},   // a quiet consonant at -34 dBFS is part of the words
      {0, 0.0f, 4 * 960 - 240, 4 * 960},    // words from the first packet
  };
  for (const Case& c : cases) {
    auto e = active_engine({{"buffer", 40}, {"auto_buffer", false}});
    TestEncoder enc;
    std::size_t offset = 0;
    auto t = MonoClock::now();
    // An earlier talk spurt that ends in the gate's fade to silence, played
    // out, then a pause.
    for (int i = 0; i < 6; ++i) {
      receive_voice_packet_at(*e, 3, enc.encode(tone(960, 300, i < 5 ? 0.3f : 0.0f, offset)), t += 20ms);
      offset += 960;
    }
    {
      std::lock_guard held(e->lock);
      for (int i = 0; i < 7 * 960; ++i) mix_playback_sample(*e);
    }
    t += 600ms;
    for (int i = 0; i < 4; ++i) {
      float a = i < c.quiet ? c.lead_amplitude : 0.3f;
      receive_voice_packet_at(*e, 3, enc.encode(tone(960, 300, a, offset)), t + std::chrono::microseconds(100 * i));
      offset += 960;
    }
    std::size_t depth = queued(*e, 3);
    EXPECT_GE(depth, c.least) << c.quiet << " at " << c.lead_amplitude;
    EXPECT_LE(depth, c.most) << c.quiet << " at " << c.lead_amplitude;
    std::lock_guard held(e->lock);
    EXPECT_EQ(e->receivers.at(3).drops, 0u);
  }
}

TEST(ReceiveBuffers, SilenceInTheMiddleOfATalkSpurtIsPlayedAsItCame) {
  // The gate held open over a pause between words, then packets bunched on
  // the way: that is jitter, not a lead-in, and the quiet that is about to be
  // played stays, so the buffer keeps its cushion for the next late packet.
  auto e = active_engine({{"buffer", 40}, {"auto_buffer", false}});
  TestEncoder enc;
  std::size_t offset = 0;
  auto t = MonoClock::now();
  auto send = [&](float a, MonoClock::time_point at) {
    receive_voice_packet_at(*e, 3, enc.encode(tone(960, 300, a, offset)), at);
    offset += 960;
  };
  for (int i = 0; i < 10; ++i) {
    send(i < 8 ? 0.3f : 0.0f, t += 20ms);
    std::lock_guard held(e->lock);
    for (int k = 0; k < 960; ++k) mix_playback_sample(*e);
  }
  std::size_t before = queued(*e, 3);
  send(0.3f, t += 20ms);
  send(0.3f, t += 1ms);
  send(0.3f, t += 1ms);
  EXPECT_EQ(queued(*e, 3), before + 3 * 960);
}
