/*
 * Runs sound decodes on one worker thread and hands the results back through slots. A start
 * function creates a slot, stores it in the app state and submits a job holding only a weak
 * reference to it. The worker fills the slot and wakes the interface, which then collects the
 * result with a take function. Dropping or replacing the stored decode is therefore how one is
 * cancelled. `lock_` guards the queue and `stopping_`, while each slot has its own lock for its
 * result.
 */
#include "state/voice_decode.h"

#include <algorithm>
#include <system_error>

#include "state/app_state.h"

namespace {
// The two optionals mean different things: an empty outer one says nothing is finished, an empty
// inner one says the decode ended without samples.
template <class Decode>
std::optional<std::pair<Decode, std::optional<std::vector<float>>>> take_finished(std::shared_ptr<Decode>& pending) {
  if (!pending) return std::nullopt;
  std::optional<std::vector<float>> samples;
  {
    // The guard's scope ends before `pending` is reset, since that may destroy the slot and a
    // mutex must not be destroyed while held.
    std::lock_guard held(pending->slot->lock);
    if (!pending->slot->done) return std::nullopt;
    samples = std::move(pending->slot->samples);
  }
  Decode finished = std::move(*pending);
  pending.reset();
  return std::make_pair(std::move(finished), std::move(samples));
}
}  // namespace

SoundDecoder::SoundDecoder(std::function<void()> wake) : wake_(std::move(wake)) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Without a thread every sound is decoded where it is submitted: slower,
    // but nothing is lost.
  }
}

SoundDecoder::~SoundDecoder() {
  {
    std::lock_guard held(lock_);
    // Set under the lock so that the worker cannot test its wait condition, miss the change and
    // then sleep through the notification.
    stopping_ = true;
    jobs_.clear();
  }
  ready_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SoundDecoder::submit(Line line, std::weak_ptr<VoiceDecodeSlot> slot, SoundDecodeWork work) {
  // Without a worker the decode runs in the caller and the result is ready on return; wake_ is not
  // called on this path.
  if (!thread_.joinable()) {
    auto samples = work();
    if (auto target = slot.lock()) {
      std::lock_guard held(target->lock);
      target->samples = std::move(samples);
      target->done = true;
    }
    return;
  }
  {
    std::lock_guard held(lock_);
    // The newer sound joins at the back instead of taking the old place: with a voice message and
    // then a board sound waiting, a new voice message leaves the board sound first.
    std::erase_if(jobs_, [line](const Job& job) { return job.line == line; });
    jobs_.push_back(Job{line, std::move(slot), std::move(work)});
  }
  ready_.notify_one();
}

std::size_t SoundDecoder::waiting() const {
  std::lock_guard held(lock_);
  return jobs_.size();
}

void SoundDecoder::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock held(lock_);
      // The condition is also tested before sleeping, so a job queued while the worker was busy is
      // not missed.
      ready_.wait(held, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A sound nobody waits for any more is not decoded.
    if (job.slot.expired()) continue;
    // Decoding happens with no lock held, so submit and waiting do not block behind a long sound.
    auto samples = job.work();
    job.work = nullptr;  // the file's bytes go with it
    // The slot may have been let go during the decode; the samples are then discarded and no frame
    // is requested.
    if (auto target = job.slot.lock()) {
      {
        std::lock_guard held(target->lock);
        target->samples = std::move(samples);
        target->done = true;
      }
      // Called after the slot's lock is released and `done` is set, so the frame it asks for can
      // collect the result.
      if (wake_) wake_();
    }
  }
}

SoundDecoder& sound_decoder(AppState& app) {
  if (!app.sound_decoder) app.sound_decoder = std::make_shared<SoundDecoder>(app.events.repaint);
  return *app.sound_decoder;
}

void start_voice_decode(AppState& app, std::string clip_id, bool is_preview, std::vector<std::uint8_t> bytes,
                        int max_seconds) {
  auto slot = std::make_shared<VoiceDecodeSlot>();
  // Replacing the stored decode lets go of the previous slot, so an older job has nowhere to
  // deliver.
  app.voice_decode = std::make_shared<VoiceDecode>(VoiceDecode{std::move(clip_id), is_preview, slot});
  // Shared with the worker, which may still run it while the record goes.
  std::shared_ptr<AudioControls> audio = app.controls.audio;
  sound_decoder(app).submit(SoundDecoder::Line::voice_message, slot,
                            [audio, max_seconds, bytes = std::move(bytes)] {
                              return audio->read_ogg_opus(bytes, max_seconds);
                            });
}

std::optional<std::pair<VoiceDecode, std::optional<std::vector<float>>>> take_finished_voice_decode(AppState& app) {
  return take_finished(app.voice_decode);
}

void start_board_sound_decode(AppState& app, BoardSoundDecode decode, SoundDecodeWork work) {
  // A slot set by the caller is replaced, so an earlier decode cannot write into this one.
  decode.slot = std::make_shared<VoiceDecodeSlot>();
  auto slot = decode.slot;
  app.board_sound_decode = std::make_shared<BoardSoundDecode>(std::move(decode));
  sound_decoder(app).submit(SoundDecoder::Line::board_sound, slot, std::move(work));
}

void drop_board_sound_decode(AppState& app) { app.board_sound_decode.reset(); }

std::optional<std::pair<BoardSoundDecode, std::optional<std::vector<float>>>> take_finished_board_sound(
    AppState& app) {
  return take_finished(app.board_sound_decode);
}
