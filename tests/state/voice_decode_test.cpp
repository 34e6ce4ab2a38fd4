#include "state/voice_decode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Holds the worker inside a decode until released.
struct Gate {
  std::promise<void> entered_promise, release_promise;
  std::shared_future<void> released = release_promise.get_future().share();
  std::future<void> entered = entered_promise.get_future();

  SoundDecodeWork work(std::vector<float> result) {
    return [this, result]() -> std::optional<std::vector<float>> {
      entered_promise.set_value();
      released.wait();
      return result;
    };
  }
};

bool wait_done(const std::shared_ptr<VoiceDecodeSlot>& slot) {
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard held(slot->lock);
      if (slot->done) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

}  // namespace

TEST(SoundDecoder, EachLineKeepsOnlyItsNewestSoundWhileTheWorkerIsBusy) {
  std::atomic<int> wakes{0};
  SoundDecoder decoder([&] { ++wakes; });
  Gate gate;
  auto busy = std::make_shared<VoiceDecodeSlot>();
  decoder.submit(SoundDecoder::Line::voice_message, busy, gate.work({1.0f}));
  gate.entered.wait();

  // Three board sounds and two voice messages arrive while it decodes.
  std::atomic<int> ran{0};
  std::vector<std::shared_ptr<VoiceDecodeSlot>> board, voice;
  for (int i = 0; i < 3; ++i) {
    board.push_back(std::make_shared<VoiceDecodeSlot>());
    decoder.submit(SoundDecoder::Line::board_sound, board.back(), [&ran, i]() -> std::optional<std::vector<float>> {
      ++ran;
      return std::vector<float>(static_cast<std::size_t>(i + 1));
    });
  }
  for (int i = 0; i < 2; ++i) {
    voice.push_back(std::make_shared<VoiceDecodeSlot>());
    decoder.submit(SoundDecoder::Line::voice_message, voice.back(), [&ran]() -> std::optional<std::vector<float>> {
      ++ran;
      return std::nullopt;
    });
  }
  EXPECT_EQ(decoder.waiting(), 2u);  // one a line, whatever came in

  gate.release_promise.set_value();
  ASSERT_TRUE(wait_done(board.back()));
  ASSERT_TRUE(wait_done(voice.back()));
  EXPECT_EQ(ran.load(), 2);
  EXPECT_EQ(board.back()->samples->size(), 3u);
  EXPECT_FALSE(voice.back()->samples);  // not readable: done without samples
  EXPECT_EQ(*busy->samples, std::vector<float>{1.0f});
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(board[static_cast<std::size_t>(i)]->done) << i;
  EXPECT_FALSE(voice[0]->done);
  EXPECT_EQ(wakes.load(), 3);
  EXPECT_EQ(decoder.waiting(), 0u);
}

TEST(SoundDecoder, ASoundNobodyWaitsForIsNeitherDecodedNorAnnounced) {
  std::atomic<int> wakes{0};
  SoundDecoder decoder([&] { ++wakes; });
  Gate gate;
  auto busy = std::make_shared<VoiceDecodeSlot>();
  decoder.submit(SoundDecoder::Line::voice_message, busy, gate.work({}));
  gate.entered.wait();

  std::atomic<bool> ran{false};
  auto dropped = std::make_shared<VoiceDecodeSlot>();
  decoder.submit(SoundDecoder::Line::board_sound, dropped, [&ran]() -> std::optional<std::vector<float>> {
    ran = true;
    return std::vector<float>(10);
  });
  dropped.reset();  // the record let go of it: the user left the call
  busy.reset();     // and of the running one: its result goes nowhere
  gate.release_promise.set_value();

  // Queued behind the dropped one, in the other line.
  auto probe = std::make_shared<VoiceDecodeSlot>();
  decoder.submit(SoundDecoder::Line::voice_message, probe, [] { return std::optional<std::vector<float>>(); });
  ASSERT_TRUE(wait_done(probe));
  EXPECT_FALSE(ran);
  EXPECT_EQ(wakes.load(), 1);  // the probe only
}

TEST(SoundDecoder, ClosingWaitsForTheRunningDecodeAndDropsTheWaitingOnes) {
  Gate gate;
  std::atomic<bool> waiting_ran{false};
  auto running = std::make_shared<VoiceDecodeSlot>();
  auto waiting = std::make_shared<VoiceDecodeSlot>();
  auto decoder = std::make_unique<SoundDecoder>(nullptr);
  decoder->submit(SoundDecoder::Line::voice_message, running, gate.work({0.5f}));
  gate.entered.wait();
  decoder->submit(SoundDecoder::Line::board_sound, waiting, [&]() -> std::optional<std::vector<float>> {
    waiting_ran = true;
    return std::nullopt;
  });
  auto closed = std::async(std::launch::async, [&] { decoder.reset(); });
  EXPECT_EQ(closed.wait_for(50ms), std::future_status::timeout);  // joined, not detached
  gate.release_promise.set_value();
  closed.get();
  EXPECT_TRUE(running->done);
  EXPECT_FALSE(waiting_ran);
  EXPECT_FALSE(waiting->done);
}
