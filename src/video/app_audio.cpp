/*
 * Captures a share's sound, cuts it into fixed frames, encodes each with Opus and queues the
 * packets for sending. The work runs on a detached thread that holds the session state by shared
 * pointer and ends when `running` turns false or a step fails. Other threads steer it through the
 * atomic flags in that state, which are read again on each pass.
 */
#include "video/app_audio.h"

#include <opus/opus.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "platform/app_audio.h"

namespace {
using namespace std::chrono_literals;

constexpr std::size_t READ_BUFFER_FLOATS = 38'400;
constexpr std::size_t FRAME_FLOATS = 1920;        // 960 stereo pairs: 20 ms
constexpr std::size_t PACKET_BYTES = 1399;        // with the kind byte, one message of at most 1400 bytes
constexpr std::size_t STREAM_AUDIO_BACKLOG = 13;  // requests waiting beyond this drop the packet
constexpr auto READ_WAIT = 120ms;
constexpr opus_int32 STREAM_BITRATE = 160'000;

struct EncoderDeleter {
  void operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
};

// Tested again for each finished packet, because a flag may flip while a long read is being
// encoded.
bool may_send(const ScreenSessionState& s) {
  return s.running.load() && s.has_viewers.load() && !s.paused.load() && !s.app_audio_muted.load();
}
}  // namespace

std::optional<std::string> capture_app_audio(ScreenSessionState& s, bool is_window, std::uint32_t process_id,
                                             CommandSender& requests) {
  AppAudioTarget target = is_window ? AppAudioTarget{process_id, true} : AppAudioTarget{own_process_id(), false};
  std::string error;
  auto capture = open_app_audio_capture(target, error);
  if (!capture) return error;

  int status = OPUS_OK;
  std::unique_ptr<OpusEncoder, EncoderDeleter> encoder(
      opus_encoder_create(APP_AUDIO_RATE, APP_AUDIO_CHANNELS, OPUS_APPLICATION_AUDIO, &status));
  if (!encoder || status != OPUS_OK) return std::string("Opus: ") + opus_strerror(status);
  opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(STREAM_BITRATE));
  opus_encoder_ctl(encoder.get(), OPUS_SET_COMPLEXITY(10));
  opus_encoder_ctl(encoder.get(), OPUS_SET_VBR(1));

  // Set only once capture and encoder are both open; the thread wrapper clears it, however this
  // function ends.
  s.app_audio_active = true;
  std::vector<float> read;
  read.reserve(READ_BUFFER_FLOATS);
  std::vector<float> frame(FRAME_FLOATS);
  std::size_t m = 0;
  std::uint8_t packet[1 + PACKET_BYTES];
  packet[0] = MEDIA_KIND_STREAM_AUDIO;
  while (s.running.load()) {
    read.clear();
    if (!capture->read(read, READ_BUFFER_FLOATS / APP_AUDIO_CHANNELS, READ_WAIT, error)) return error;
    // A read that brought nothing is no error: going round tests `running` again.
    if (read.empty()) continue;
    // Checked after the read, so sound is still drained while nobody may hear it and does not pile
    // up for later.
    if (s.paused.load() || s.app_audio_muted.load() || !s.has_viewers.load()) {
      m = 0;  // the partly filled frame goes too
      continue;
    }
    for (float sample : read) {
      // `m` outlives the read: 2500 floats fill one frame of 1920 and leave 580 waiting for the
      // next read. NaN and infinities become silence, the rest is clamped to -1..1.
      frame[m++] = std::isfinite(sample) ? std::fmax(-1.0f, std::fmin(1.0f, sample)) : 0.0f;
      if (m < FRAME_FLOATS) continue;
      m = 0;
      const opus_int32 n = opus_encode_float(encoder.get(), frame.data(), int(FRAME_FLOATS / APP_AUDIO_CHANNELS),
                                             packet + 1, opus_int32(PACKET_BYTES));
      if (n < 0) return std::string("Opus: ") + opus_strerror(n);
      // A dropped packet was still encoded, so the encoder's state follows the sound without a
      // gap.
      if (may_send(s) && requests.waiting() <= STREAM_AUDIO_BACKLOG)
        try_send_command(requests, NetCommand(std::vector<std::uint8_t>(packet, packet + 1 + n)));
    }
  }
  return std::nullopt;
}

void start_app_audio_thread(UiEventSink sink, CommandSender requests, std::shared_ptr<ScreenSessionState> state,
                            bool is_window, std::uint32_t process_id) {
  std::thread([sink = std::move(sink), requests = std::move(requests), state = std::move(state), is_window,
               process_id]() mutable {
    std::optional<std::string> result;
    // An exception leaving a thread function would terminate the whole program.
    try {
      result = capture_app_audio(*state, is_window, process_id, requests);
    } catch (...) {
      result = "internal";
    }
    state->app_audio_active = false;
    // A share that has already stopped gets no warning.
    if (result && state->running.load())
      post_ui_event(sink,
                    nlohmann::json{{"t", "screen_warning"}, {"id", state->serial}, {"message", APP_AUDIO_WARNING}});
  }).detach();
}
