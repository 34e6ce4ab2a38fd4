/*
 * Turns the receivers' queues and the clip into device sound. The device callback enters at
 * on_playback_data, which picks the sample type for fill_buffer; that pulls 48 kHz samples from
 * mix_playback_sample under the engine's lock, resamples them by linear interpolation and gathers
 * their mono mix into blocks for the echo canceller. Fades, start waits, the clip position and
 * ducking therefore count 48 kHz samples, not device frames. PlaybackState carries the resampling
 * position from one callback to the next, so a stream must keep passing the same one.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::uint64_t FADE_SAMPLES = 144;  // 3 ms in and out
constexpr float PAUSE_PEAK = 0.012f;         // an underrun after quieter packets is no pause
constexpr float DUCK_TRIGGER = 0.025f;
constexpr std::uint32_t DUCK_HOLD_SAMPLES = 9600;  // 200 ms
constexpr float DUCK_FALL = 1.0f / 576.0f;
constexpr float DUCK_RISE = 1.0f / 8640.0f;

StereoPair scaled(StereoPair p, float k) { return {p.left * k, p.right * k}; }

StereoPair next_receiver_sample(VoiceReceiver& r) {
  // The packet side sets this wait when a queue starts below its target depth. When it runs out,
  // whatever has arrived is played, so a short burst of speech is not held back for good.
  if (r.start_wait > 0) {
    --r.start_wait;
    if (r.start_wait == 0 && !r.queue.empty()) r.playing = true;
  }
  if (r.playing && !r.queue.empty()) {
    StereoPair s = r.queue.pop();
    r.fade_in = std::min<std::uint64_t>(r.fade_in + 1, FADE_SAMPLES);
    StereoPair o = s;
    // The fade-in starts from the level the fade-out had reached, so packets returning in mid-fade
    // make no click: with fade_from at 0.1 and k = 72/144, a sample of 0.3 comes out as 0.2.
    if (r.fade_in < FADE_SAMPLES) {
      float k = static_cast<float>(r.fade_in) / static_cast<float>(FADE_SAMPLES);
      o = {s.left * k + r.fade_from.left * (1.0f - k), s.right * k + r.fade_from.right * (1.0f - k)};
    }
    // Rearmed by every played sample, so a full fade-out from last_out is ready whenever the queue
    // runs dry.
    r.fade_out = FADE_SAMPLES;
    r.last_out = o;
    return o;
  }
  if (r.playing) {
    if (r.last_peak > PAUSE_PEAK && r.pauses != std::numeric_limits<std::uint32_t>::max()) ++r.pauses;
    r.playing = false;
  }
  r.fade_in = 0;
  // The tail holds the last played sample and scales it from 143/144 down to 1/144 before silence.
  if (r.fade_out >= 2) {
    --r.fade_out;
    StereoPair o = scaled(r.last_out, static_cast<float>(r.fade_out) / static_cast<float>(FADE_SAMPLES));
    r.fade_from = o;
    return o;
  }
  r.fade_out = 0;
  r.fade_from = {};
  return {};
}

template <class Sample>
Sample device_sample(float x);
template <>
float device_sample<float>(float x) {
  return std::isnan(x) ? 0.0f : x;  // a NaN must never reach the device
}
template <>
std::int16_t device_sample<std::int16_t>(float x) {
  // Full scale 1.0 becomes 32768, one more than fits, hence the upper clamp.
  float v = x * 32768.0f;
  if (!(v > -32768.0f)) return std::isnan(v) ? 0 : -32768;  // NaN would be undefined as an integer
  if (v > 32767.0f) return 32767;
  return static_cast<std::int16_t>(v);  // truncates towards zero
}
template <>
std::uint16_t device_sample<std::uint16_t>(float x) {
  return static_cast<std::uint16_t>(device_sample<std::int16_t>(x) + 32768);
}

template <class Sample>
Sample silence();
template <>
float silence<float>() {
  return 0.0f;
}
template <>
std::int16_t silence<std::int16_t>() {
  return 0;
}
template <>
std::uint16_t silence<std::uint16_t>() {
  return 32768;
}

template <class Sample>
void fill_buffer(PlaybackState& st, Sample* out, std::size_t frames) {
  VoiceEngine& e = *st.engine;
  float gain = static_cast<float>(e.volume.load(std::memory_order_relaxed)) / 100.0f;
  bool deaf = e.deafened.load(std::memory_order_relaxed);
  std::lock_guard held(e.lock);
  for (std::size_t f = 0; f < frames; ++f) {
    // The phase is the position between prev and cur in 48 kHz samples. A 16 kHz device has step
    // 3.0 and mixes three samples a frame; a 96 kHz one has 0.5 and mixes one for every two
    // frames.
    while (st.phase >= 1.0) {
      st.prev = st.cur;
      // Mixed even when deafened, so queues, fades and the clip keep running in time; the far end
      // then gets zeros, matching what is played.
      StereoPair mixed = mix_playback_sample(e);
      float m = 0.0f;
      if (deaf) {
        st.cur = {};
      } else {
        st.cur = {soft_clip(mixed.left * gain), soft_clip(mixed.right * gain)};
        m = (st.cur.left + st.cur.right) * 0.5f;
      }
      st.far_end[st.fill++] = m;
      if (st.fill == BLOCK_SAMPLES) {
        st.far_end_tx.try_send(st.far_end);  // a full or closed queue loses the block
        st.fill = 0;
      }
      st.phase -= 1.0;
    }
    float k = static_cast<float>(st.phase);
    StereoPair o{st.prev.left + (st.cur.left - st.prev.left) * k, st.prev.right + (st.cur.right - st.prev.right) * k};
    Sample* frame = out + f * st.channels;
    if (st.channels == 1) {
      frame[0] = device_sample<Sample>((o.left + o.right) * 0.5f);
    } else {
      frame[0] = device_sample<Sample>(o.left);
      frame[1] = device_sample<Sample>(o.right);
      for (unsigned c = 2; c < st.channels; ++c) frame[c] = silence<Sample>();
    }
    st.phase += st.step;
  }
}

}  // namespace

float soft_clip(float y) {
  float a = std::fabs(y);
  if (!(a > 0.82f)) return y;  // also passes NaN through
  // In floats tanh reaches 1 for large inputs; keep the promise of staying below 0.99.
  constexpr float below_099 = 0.98999995f;
  // The curve leaves 0.82 with slope 1, so the join has no kink; an input of 1.0 gives about
  // 0.954.
  return std::copysign(std::min(0.82f + 0.17f * std::tanh((a - 0.82f) / 0.17f), below_099), y);
}

StereoPair mix_playback_sample(VoiceEngine& e) {
  float c = 0.0f;
  if (e.clip && e.clip->position < e.clip->samples.size()) {
    c = e.clip->samples[e.clip->position] * e.clip->volume;
    ++e.clip->position;
  }
  StereoPair voice, stream;
  for (auto& [id, r] : e.receivers) {
    StereoPair o = scaled(next_receiver_sample(r), r.volume);
    StereoPair& sum = id < 0 ? stream : voice;
    sum.left += o.left;
    sum.right += o.right;
  }
  float d = e.duck;
  // Voices are measured after their own volume, so a sender turned down to zero does not duck the
  // stream. Each loud sample restarts the hold, which bridges the gaps between words.
  if (d > 0.0f && std::max(std::fabs(voice.left), std::fabs(voice.right)) > DUCK_TRIGGER)
    e.duck_hold = DUCK_HOLD_SAMPLES;
  float target = e.duck_hold != 0 ? 1.0f - d : 1.0f;
  if (e.duck_hold > 0) --e.duck_hold;
  // Each sample closes a fixed part of the distance, with a time constant of 12 ms down and 180 ms
  // up. With duck at 0.6 the gain heads for 0.4.
  e.stream_gain += (target - e.stream_gain) * (e.stream_gain > target ? DUCK_FALL : DUCK_RISE);
  return {voice.left + stream.left * e.stream_gain + c, voice.right + stream.right * e.stream_gain + c};
}

PlaybackState new_playback_state(SharedVoiceEngine engine, const AudioStreamConfig& config,
                                 SpscSender<FarEndBlock> far_end_tx) {
  PlaybackState st;
  st.engine = std::move(engine);
  st.channels = static_cast<unsigned>(std::max(config.channels, 1));
  // At 44100 Hz the step is about 1.088; the floor of 1 keeps a zero rate from dividing by zero.
  st.step = 48000.0 / static_cast<double>(std::max(config.sample_rate, 1));
  st.far_end_tx = std::move(far_end_tx);
  return st;
}

void on_playback_data(PlaybackState& st, AudioSampleFormat format, void* data, std::size_t frames) {
  switch (format) {
    case AudioSampleFormat::f32:
      fill_buffer(st, static_cast<float*>(data), frames);
      break;
    case AudioSampleFormat::s16:
      fill_buffer(st, static_cast<std::int16_t*>(data), frames);
      break;
    case AudioSampleFormat::u16:
      fill_buffer(st, static_cast<std::uint16_t*>(data), frames);
      break;
    case AudioSampleFormat::other:
      break;
  }
}
