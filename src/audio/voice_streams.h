// Opening the audio devices for voice: the headphones first, then the
// microphone with its capture callback and the encoder thread "opus-input".
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "audio/audio_queue.h"
#include "audio/capture_processor.h"
#include "audio/mixer.h"
#include "audio/voice_engine.h"
#include "base/events.h"
#include "platform/audio_host.h"

constexpr std::size_t CAPTURE_QUEUE_FRAMES = 3;  // 60 ms: a stalled encoder drops frames, not adds delay
constexpr std::size_t CAPTURE_PENDING_ROOM = 3840;
constexpr std::size_t CAPTURE_THREAD_STACK = 4 * 1024 * 1024;

// Posts an error notice to the interface from any thread; the application
// fills it with its error event poster.
using VoiceErrorPoster = std::function<void(std::string_view text)>;

// A call's devices. Dropping it stops the engine's session, then the output,
// then the input.
struct VoiceStreams {
  std::unique_ptr<AudioStream> output;
  std::unique_ptr<AudioStream> input;
  SharedVoiceEngine engine;
  VoiceStreams() = default;
  VoiceStreams(const VoiceStreams&) = delete;
  VoiceStreams& operator=(const VoiceStreams&) = delete;
  ~VoiceStreams();
};

std::optional<AudioDevice> find_audio_device(AudioHost& host, AudioDirection direction, const std::string& name,
                                             std::string& error);
std::optional<std::string> audio_device_name(const AudioDevice& device);

// The call (with the request queue) or the microphone test (without one).
std::unique_ptr<VoiceStreams> start_voice(AudioHost& host, SharedVoiceEngine engine, const nlohmann::json& settings,
                                          CommandSender packet_sender, VoiceErrorPoster post_error, std::string& error);
// The same on the system's audio devices.
std::unique_ptr<VoiceStreams> start_voice(SharedVoiceEngine engine, const nlohmann::json& settings,
                                          CommandSender packet_sender, VoiceErrorPoster post_error, std::string& error);
// Headphones only, with an engine of its own: previews and sounds outside calls.
std::unique_ptr<VoiceStreams> start_playback_only(AudioHost& host, const nlohmann::json& settings,
                                                  VoiceErrorPoster post_error, std::string& error);

std::unique_ptr<VoiceStreams> start_playback_only(const nlohmann::json& settings, VoiceErrorPoster post_error,
                                                  std::string& error);

std::unique_ptr<AudioStream> start_mic_capture(AudioHost& host, const AudioDevice& device,
                                               const AudioStreamConfig& config,
                                               std::unique_ptr<CaptureProcessor> processor, VoiceErrorPoster post_error,
                                               std::string& error);
std::unique_ptr<AudioStream> start_playback_stream(AudioHost& host, const AudioDevice& device,
                                                   const AudioStreamConfig& config, SharedVoiceEngine engine,
                                                   SpscSender<FarEndBlock> far_end, VoiceErrorPoster post_error,
                                                   std::string& error);

// The capture callback's state: mono, resampled to 48 kHz, cut into frames.
struct CaptureState {
  SpscSender<AudioFrame> frames;
  std::array<float, CAPTURE_PENDING_ROOM> pending{};
  std::size_t pending_count = 0;
  SharedVoiceEngine engine;
  double step = 1.0;  // input samples per output sample
  double position = 0.0;
  float prev = 0.0f;
  unsigned channels = 1;
  std::uint32_t seen_gen = 0;
};

CaptureState new_capture_state(SharedVoiceEngine engine, const AudioStreamConfig& config,
                               SpscSender<AudioFrame> frames);
void on_capture_data(CaptureState& state, AudioSampleFormat format, const void* data, std::size_t frames);
