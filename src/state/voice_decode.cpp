#include "state/voice_decode.h"

#include "platform/audio_thread.h"
#include "state/app_state.h"

namespace {
constexpr std::size_t DECODE_THREAD_STACK = 1 << 20;
}

void start_voice_decode(AppState& app, std::string clip_id, bool is_preview, std::vector<std::uint8_t> bytes,
                        int max_seconds) {
  auto slot = std::make_shared<VoiceDecodeSlot>();
  app.voice_decode = std::make_shared<VoiceDecode>(VoiceDecode{std::move(clip_id), is_preview, slot});
  // Shared with the thread: it may finish after the record is gone.
  std::shared_ptr<AudioControls> audio = app.controls.audio;
  auto repaint = app.events.repaint;
  auto body = [slot, audio, repaint, max_seconds, bytes = std::move(bytes)] {
    auto samples = audio->read_ogg_opus(bytes, max_seconds);
    {
      std::lock_guard held(slot->lock);
      slot->samples = std::move(samples);
      slot->done = true;
    }
    if (repaint) repaint();
  };
  std::string error;
  // Without a thread the decode runs here: slower, but nothing is lost.
  if (!start_detached_thread("voice-decode", DECODE_THREAD_STACK, body, error)) body();
}

std::optional<std::pair<VoiceDecode, std::optional<std::vector<float>>>> take_finished_voice_decode(AppState& app) {
  if (!app.voice_decode) return std::nullopt;
  std::optional<std::vector<float>> samples;
  {
    std::lock_guard held(app.voice_decode->slot->lock);
    if (!app.voice_decode->slot->done) return std::nullopt;
    samples = std::move(app.voice_decode->slot->samples);
  }
  VoiceDecode finished = std::move(*app.voice_decode);
  app.voice_decode.reset();
  return std::make_pair(std::move(finished), std::move(samples));
}
