// Who may get a receive buffer: the service chooses the sender ids on every
// frame, so ids it makes up must not cost the client a decoder and a ring each.
#include <gtest/gtest.h>

#include "audio/voice_engine.h"
#include "audio_test_support.h"

using namespace audio_test;

namespace {

std::vector<std::uint8_t> voice_packet() {
  TestEncoder enc;
  return enc.encode(tone(960, 440, 0.3f));
}

// Copies the keys while holding the engine's lock, so callers can compare them after it is
// released.
std::set<std::int64_t> receiver_keys(VoiceEngine& e) {
  std::lock_guard held(e.lock);
  std::set<std::int64_t> keys;
  for (const auto& entry : e.receivers) keys.insert(entry.first);
  return keys;
}

// Decoders are guarded by a lock of their own, separate from the one for receivers.
std::size_t decoder_count(VoiceEngine& e) {
  std::lock_guard held(e.decode_lock);
  return e.decoders.size();
}

}  // namespace

TEST(VoiceSenders, TwentyThousandSendersOutsideTheCallGetNoReceiver) {
  struct Case {
    const char* name;
    // No value means that no room has been handed over at all, which differs from a room with
    // nobody in it.
    std::optional<std::set<std::int64_t>> members;
    std::size_t most_receivers;
  };
  const Case cases[] = {
      {"the call's room is known", std::set<std::int64_t>{5, 6}, 2},
      {"no room handed over yet", std::nullopt, MAX_VOICE_RECEIVERS},
  };
  const std::vector<std::uint8_t> ten_byte_payload(1, 0x08);
  const std::vector<std::uint8_t> packet = voice_packet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = active_engine();
    if (c.members) retain_receivers(*e, *c.members);
    // Odd ids send the one-byte payload and even ids a real packet, so neither kind gets an
    // outsider in.
    for (std::int64_t sender = 1; sender <= 20'000; ++sender)
      receive_voice_frame(*e, 1, sender, sender % 2 ? std::span<const std::uint8_t>(ten_byte_payload) : packet);
    receive_voice_frame(*e, 1, 6, packet);
    const auto keys = receiver_keys(*e);
    EXPECT_LE(keys.size(), c.most_receivers);
    EXPECT_LE(decoder_count(*e), c.most_receivers);
    // The upper bounds would also hold if nobody were let in; with a known room, both members must
    // have got their receivers.
    if (c.members) {
      EXPECT_EQ(keys, *c.members);
    }
  }
}

TEST(VoiceSenders, TheRoomHandedOverDecidesWhoIsHeardFromThenOn) {
  auto e = active_engine();
  const auto packet = voice_packet();
  retain_receivers(*e, {4, 9});
  set_watched_stream(*e, 9);
  receive_voice_frame(*e, 1, 4, packet);
  receive_voice_frame(*e, 1, 5, packet);
  // The watched stream of user 9 is kept under the negated id -9, apart from that user's voice.
  receive_voice_frame(*e, 3, -9, packet);
  EXPECT_EQ(receiver_keys(*e), (std::set<std::int64_t>{-9, 4}));

  // 4 left the room, 5 came in.
  retain_receivers(*e, {5, 9});
  receive_voice_frame(*e, 1, 4, packet);
  receive_voice_frame(*e, 1, 5, packet);
  EXPECT_EQ(receiver_keys(*e), (std::set<std::int64_t>{-9, 5}));
  // The decoder of 4 went along with its receiver. User 9 is still in the room, so -9 stays.
  EXPECT_EQ(decoder_count(*e), 2u);
}

TEST(VoiceSenders, TheMicrophoneTestHearsItselfOutsideAnyCall) {
  auto e = active_engine();
  // An empty room admits nobody, so the ordinary path refuses sender 1. The own-voice path
  // bypasses that check and creates receiver 1.
  retain_receivers(*e, {});
  const auto packet = voice_packet();
  receive_voice_packet(*e, 1, packet);
  EXPECT_TRUE(receiver_keys(*e).empty());
  receive_own_voice_packet(*e, packet);
  EXPECT_EQ(receiver_keys(*e), (std::set<std::int64_t>{1}));
}
