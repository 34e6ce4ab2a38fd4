// The microphone processing chain of the thread "opus-input": echo
// cancellation, high-pass, hum notches, noise suppression blended by
// strength, the adaptive gate with hold and pre-roll, automatic gain,
// background attenuation, fades and a limiter, then Opus and the request
// queue (or, without a queue, the engine's own receivers as sender 1).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "audio/audio_queue.h"
#include "audio/echo_canceller.h"
#include "audio/mixer.h"
#include "audio/noise_suppressor.h"
#include "audio/voice_engine.h"
#include "base/events.h"

struct OpusEncoder;

// A voice packet is queued only while fewer commands than this wait, so a
// slow connection costs dropped voice instead of growing delay.
constexpr std::size_t AUDIO_BACKLOG_LIMIT = 12;
constexpr std::size_t MAX_VOICE_PACKET = 1399;
constexpr std::size_t PRE_ROLL_ROOM = 6;

struct OpusEncoderDeleter {
  void operator()(OpusEncoder* e) const;
};

struct PreRollFrame {
  float level = 0.0f;
  std::array<float, FRAME_SAMPLES> samples{};
};

struct HumNotch {
  double g = 0, c = 0, d = 0, s1 = 0, s2 = 0;
};

struct CaptureProcessor {
  SpscReceiver<FarEndBlock> echo_far_end;  // empty when nothing plays to cancel
  std::array<PreRollFrame, PRE_ROLL_ROOM> pre_roll;
  std::size_t pre_roll_head = 0;
  std::size_t pre_roll_size = 0;
  std::unique_ptr<OpusEncoder, OpusEncoderDeleter> encoder;
  std::unique_ptr<NoiseSuppressor> denoiser;
  std::unique_ptr<EchoCanceller> echo_canceller;
  SharedVoiceEngine engine;
  // The signal before suppression, delayed like the suppressor's output.
  std::array<float, NOISE_SUPPRESSOR_DELAY> dry_delay{};
  std::size_t dry_pos = 0;
  float hp_prev_in = 0.0f;
  float hp_prev_out = 0.0f;
  CommandSender packet_sender;  // empty in the microphone test
  // Packets that may wait before a new one is dropped: a live call drops to
  // keep its delay, a recording is a file and raises it to keep every packet.
  std::size_t backlog_limit = AUDIO_BACKLOG_LIMIT;
  std::array<HumNotch, 3> notches;
  std::uint32_t hum_current = 0;
  float bg_gain = 1.0f;
  std::uint8_t bg_hold = 0;
  float agc_gain = 1.0f;
  float gate_fade = 0.0f;
  std::int32_t hold_count = 0;
  float noise_floor = 0.00055f;
  std::uint32_t bitrate = 0;
  std::uint32_t session_gen = 0;
  std::uint32_t device_gen = 0;
  bool reset_pending = false;
  bool music_mode = false;
  bool denoise_on = false;
  // Frames the current suppressor has heard: it starts out calling
  // everything half speech until it has learnt the noise.
  std::uint32_t denoise_frames = 0;
};

// Null with `error` set when the codec or the echo canceller cannot be made.
std::unique_ptr<CaptureProcessor> new_capture_processor(SharedVoiceEngine engine, CommandSender packet_sender,
                                                        std::uint32_t bitrate, std::string& error);

// Runs the chain on one 960-sample frame in place and sends what passes.
void process_capture_frame(CaptureProcessor& p, std::span<float, FRAME_SAMPLES> samples);
void encode_and_send_frame(CaptureProcessor& p, std::span<const float, FRAME_SAMPLES> samples);

// Background attenuation: lowers the signal between words when the
// suppressor hears no speech, rising at once and falling over a frame.
void ramp_gain(float& bg_gain, std::uint8_t& bg_hold, std::span<float> samples, float vad, float background_db);

// Body of "opus-input": processes frames until the capture stream goes, the
// session moves on or the engine stops.
void run_capture_thread(SpscReceiver<AudioFrame> frames, std::unique_ptr<CaptureProcessor> processor);
