/*
 * Manages the engine's single clip slot and records voice messages. The slot functions work under
 * the engine's lock. A recording sends microphone data through a capture processor into a queue,
 * which collect_clip_packets empties into the recorder's list when the owner calls it.
 */
#include "audio/sound_clips.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
const char* const MIC_FORMAT = "Формат микрофона не поддерживается";

std::string device_setting(const nlohmann::json& settings, const char* key) {
  if (!settings.is_object()) return {};
  auto it = settings.find(key);
  return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

void play_sound_clip(VoiceEngine& engine, std::string id, std::vector<float> samples, float volume) {
  // NaN is tested first because clamp would let it through.
  float v = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, CLIP_MAX_VOLUME);
  std::lock_guard held(engine.lock);
  engine.clip = SoundClip{std::move(id), std::move(samples), 0, v};
}

std::optional<SoundClipProgress> sound_clip_progress(VoiceEngine& engine) {
  std::lock_guard held(engine.lock);
  auto& clip = engine.clip;
  if (!clip) return std::nullopt;
  // A finished clip leaves the slot only when progress is asked for. One without samples counts as
  // finished at once.
  if (clip->position >= clip->samples.size()) {
    clip.reset();
    return std::nullopt;
  }
  const float rate = static_cast<float>(SAMPLE_RATE);
  return SoundClipProgress{clip->id, static_cast<float>(clip->position) / rate,
                           static_cast<float>(clip->samples.size()) / rate};
}

void stop_sound_clip(VoiceEngine& engine) {
  std::lock_guard held(engine.lock);
  engine.clip.reset();
}

ClipRecorder::~ClipRecorder() {
  // The engine is null in a recorder that was only default-constructed.
  if (engine) stop_voice(*engine);
  capture.reset();
}

std::unique_ptr<ClipRecorder> start_clip_recording(AudioHost& host, const nlohmann::json& settings,
                                                   VoiceErrorPoster post_error, std::string& error) {
  // From here on, every failure return destroys the recorder, and its destructor does the cleanup.
  auto recorder = std::make_unique<ClipRecorder>();
  recorder->engine = new_shared_voice_engine();
  nlohmann::json copy = settings.is_object() ? settings : nlohmann::json::object();
  // Written into a copy, so the caller's settings stay as they are. Leaving the keys out would not
  // do: apply_voice_settings defaults to a gate of 4 and echo on.
  copy["gate"] = 0;
  copy["ptt"] = false;
  copy["echo"] = false;
  copy["kbps"] = 64;
  apply_voice_settings(*recorder->engine, copy, false, false);

  auto [packet_tx, packet_rx] = make_channel<NetCommand>(RECORDING_QUEUE_PACKETS);
  recorder->packet_queue = std::move(packet_rx);
  auto processor = new_capture_processor(recorder->engine, std::move(packet_tx), RECORDING_BITRATE, error);
  if (!processor) return nullptr;
  // Matches the queue's capacity, so both limits allow a whole recording.
  processor->backlog_limit = RECORDING_QUEUE_PACKETS;
  auto device = find_audio_device(host, AudioDirection::capture, device_setting(settings, "input"), error);
  if (!device) return nullptr;
  AudioStreamConfig config;
  if (!host.default_config(*device, config, error)) return nullptr;
  recorder->engine->active.store(true);
  if (config.format == AudioSampleFormat::other) {
    error = MIC_FORMAT;
    return nullptr;
  }
  recorder->capture = start_mic_capture(host, *device, config, std::move(processor), std::move(post_error), error);
  if (!recorder->capture) return nullptr;
  if (std::string e = recorder->capture->play(); !e.empty()) {
    error = e;
    return nullptr;
  }
  // Taken after play has succeeded, so the time spent opening the device is not counted.
  recorder->started = std::chrono::steady_clock::now();
  return recorder;
}

float collect_clip_packets(ClipRecorder& recorder) {
  while (auto command = recorder.packet_queue.try_recv()) {
    auto* frame = std::get_if<std::vector<std::uint8_t>>(&*command);
    // Skips with continue, not break, so the queue is still drained once the list is full. A frame
    // of one byte has only the kind byte and no audio.
    if (!frame || frame->size() <= 1 || recorder.packets.size() >= RECORDING_MAX_PACKETS) continue;
    recorder.packets.emplace_back(frame->begin() + 1, frame->end());
  }
  if (!recorder.engine) return 0.0f;
  // The level is kept in thousandths: 250 returns 0.25.
  return static_cast<float>(recorder.engine->output_level.load()) / 1000.0f;
}
