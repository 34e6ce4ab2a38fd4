// Real Opus packets and test signals for the voice engine's tests.
#pragma once

#include <ogg/ogg.h>
#include <opus.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/voice_engine.h"

namespace audio_test {

// Owns one Opus encoder, so copying is deleted: two copies would destroy the same handle. The
// encoder keeps state from packet to packet, so the frames of one stream must go through one
// instance in playing order.
class TestEncoder {
 public:
  explicit TestEncoder(int channels = 1, int bitrate = 64000) : channels_(channels) {
    int err = 0;
    enc_ = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &err);
    if (err != OPUS_OK) throw std::runtime_error("opus encoder");
    opus_encoder_ctl(enc_, OPUS_SET_BITRATE(bitrate));
  }
  ~TestEncoder() { opus_encoder_destroy(enc_); }
  TestEncoder(const TestEncoder&) = delete;
  TestEncoder& operator=(const TestEncoder&) = delete;

  // `samples` holds frame_size samples per channel, interleaved.
  std::vector<std::uint8_t> encode(std::span<const float> samples, int frame_size = 960) {
    std::vector<std::uint8_t> out(4000);
    // frame_size counts samples per channel, so the default 960 is 20 ms at 48 kHz. The return
    // value is the packet's real length, to which the buffer is then cut, or a negative error
    // code.
    int n = opus_encode_float(enc_, samples.data(), frame_size, out.data(), static_cast<opus_int32>(out.size()));
    if (n < 0) throw std::runtime_error("opus encode");
    out.resize(n);
    return out;
  }

 private:
  OpusEncoder* enc_ = nullptr;
  int channels_;
};

inline std::vector<float> tone(std::size_t n, double hz, float amplitude, std::size_t offset = 0, int channels = 1) {
  std::vector<float> v(n * channels);
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c)
      v[i * channels + c] =
          amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(i + offset) / 48000.0));
  return v;
}

// A packet padded to exactly `bytes` (a valid Opus packet of that size).
inline std::vector<std::uint8_t> padded_packet(std::vector<std::uint8_t> p, std::size_t bytes) {
  // Padding happens in place and needs both lengths, so the old one is kept before the resize. A
  // target shorter than the packet makes Opus refuse, which ends in the throw.
  std::size_t len = p.size();
  p.resize(bytes);
  if (opus_packet_pad(p.data(), static_cast<opus_int32>(len), static_cast<opus_int32>(bytes)) != OPUS_OK)
    throw std::runtime_error("opus pad");
  return p;
}

inline SharedVoiceEngine active_engine(nlohmann::json settings = nlohmann::json::object()) {
  auto e = new_shared_voice_engine();
  apply_voice_settings(*e, settings, false, false);
  e->active = true;
  return e;
}

inline double rms(std::span<const float> v) {
  double s = 0;
  for (float x : v) s += double(x) * x;
  // An empty span counts as silence; dividing by its size would give NaN.
  return v.empty() ? 0.0 : std::sqrt(s / v.size());
}

}  // namespace audio_test

#include "audio/capture_processor.h"

namespace audio_test {

class TestDecoder {
 public:
  explicit TestDecoder(int channels = 1) : channels_(channels) {
    int err = 0;
    dec_ = opus_decoder_create(48000, channels, &err);
  }
  ~TestDecoder() { opus_decoder_destroy(dec_); }
  TestDecoder(const TestDecoder&) = delete;
  TestDecoder& operator=(const TestDecoder&) = delete;
  std::vector<float> decode(std::span<const std::uint8_t> packet) {
    // 5760 samples per channel are 120 ms at 48 kHz, the longest an Opus packet can last, so a
    // valid packet of whatever duration fits.
    std::vector<float> out(5760 * channels_);
    int n = opus_decode_float(dec_, packet.data(), static_cast<opus_int32>(packet.size()), out.data(), 5760, 0);
    // n is per channel, hence the factor. A decode error comes back as an empty vector, not as an
    // exception.
    out.resize(n > 0 ? n * channels_ : 0);
    return out;
  }

 private:
  OpusDecoder* dec_ = nullptr;
  int channels_;
};

// One processing chain with a request queue; each pushed frame returns the
// voice packets it queued (without the kind byte).
struct ChainHarness {
  SharedVoiceEngine engine;
  CommandReceiver queue;
  std::unique_ptr<CaptureProcessor> processor;

  // Without a queue the processor gets an empty CommandSender, as in the microphone test: the
  // voice then shows up in the engine's receivers and not in what push returns.
  explicit ChainHarness(nlohmann::json settings, bool with_queue = true) {
    engine = active_engine(std::move(settings));
    auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
    queue = std::move(rx);
    std::string error;
    processor =
        new_capture_processor(engine, with_queue ? std::move(tx) : CommandSender{}, engine->kbps.load() * 1000, error);
    if (!processor) throw std::runtime_error(error);
  }

  // The chain changes the frame in place, but only this copy of it. A test that wants the
  // processed samples calls process_capture_frame itself and then drain. `samples` must hold at
  // least FRAME_SAMPLES values; further ones are ignored.
  std::vector<std::vector<std::uint8_t>> push(std::span<const float> samples) {
    std::array<float, FRAME_SAMPLES> frame;
    std::copy(samples.begin(), samples.begin() + FRAME_SAMPLES, frame.begin());
    process_capture_frame(*processor, frame);
    return drain();
  }

  std::vector<std::vector<std::uint8_t>> drain() {
    std::vector<std::vector<std::uint8_t>> out;
    while (auto c = queue.try_recv()) {
      auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*c);
      // The first byte is the kind, 1 for voice. Another kind of command in the queue is a test
      // error, so it throws instead of being skipped.
      if (!bytes || bytes->empty() || (*bytes)[0] != 1) throw std::runtime_error("not a voice frame");
      out.emplace_back(bytes->begin() + 1, bytes->end());
    }
    return out;
  }
};

// A hostile Ogg file: `count` pages without packets, each opening a logical
// stream of its own (27 bytes a page).
inline std::vector<std::uint8_t> empty_pages_of_new_streams(int count) {
  std::vector<std::uint8_t> out;
  for (int serial = 1; serial <= count; ++serial) {
    unsigned char header[27] = {'O', 'g', 'g', 'S', 0, 0x02};
    // The serial number is stored little-endian from byte 14: serial 258 becomes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) header[14 + i] = static_cast<unsigned char>(serial >> (8 * i));
    ogg_page page{header, 27, nullptr, 0};
    // The checksum covers the header, so it is set after the serial. It is written through the
    // page's pointer into `header`, which is then copied out.
    ogg_page_checksum_set(&page);
    out.insert(out.end(), header, header + 27);
  }
  return out;
}

}  // namespace audio_test
