#include "audio/capture_processor.h"

#include <opus.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/calibration.h"

void OpusEncoderDeleter::operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }

namespace {

constexpr float INPUT_METER_SCALE = 6000.0f;
constexpr float OUTPUT_METER_SCALE = 5400.0f;
constexpr float HIGH_PASS = 0.99023f;
constexpr float GATE_UNIT = 0.001f;
constexpr float QUIET_SPEECH = 0.24f;
constexpr float FLOOR_FOLLOW_RATIO = 2.7f;
constexpr float FLOOR_MIN = 0.00005f;
constexpr float FLOOR_MAX = 0.008f;
constexpr float ADAPTIVE_RATIO = 2.6f;
constexpr float SURE_SPEECH = 0.65f;
constexpr float AGC_TARGET = 0.105f;
constexpr float LIMIT_KNEE = 0.82f;
constexpr float LIMIT_RANGE = 0.17f;
// 60 ms of lead-in: longer than the quiet consonant a word may start with.
constexpr std::size_t MIN_LEAD_FRAMES = 3;
// 300 ms: until then the suppressor's speech probability is its prior.
constexpr std::uint32_t SUPPRESSOR_WARM_UP = 15;

using Encoder = std::unique_ptr<OpusEncoder, OpusEncoderDeleter>;

Encoder make_encoder(bool music, std::uint32_t bitrate, std::string& error) {
  int err = OPUS_OK;
  int application = music ? OPUS_APPLICATION_AUDIO : OPUS_APPLICATION_VOIP;
  Encoder enc(opus_encoder_create(48000, 1, application, &err));
  if (!enc || err != OPUS_OK) {
    error = opus_strerror(err);
    return nullptr;
  }
  for (int r : {opus_encoder_ctl(enc.get(), OPUS_SET_BITRATE(static_cast<opus_int32>(bitrate))),
                opus_encoder_ctl(enc.get(), OPUS_SET_COMPLEXITY(10)), opus_encoder_ctl(enc.get(), OPUS_SET_VBR(1))}) {
    if (r != OPUS_OK) {
      error = opus_strerror(r);
      return nullptr;
    }
  }
  return enc;
}

float limit(float y) {
  float a = std::fabs(y);
  if (!(a > LIMIT_KNEE)) return y;  // NaN passes
  return std::copysign(LIMIT_KNEE + LIMIT_RANGE * std::tanh((a - LIMIT_KNEE) / LIMIT_RANGE), y);
}

float frame_rms(std::span<const float> s) {
  double sum = 0.0;
  for (float x : s) sum += double(x) * x;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

std::uint32_t meter(float value, float scale, std::uint32_t cap) {
  float m = value * scale;
  if (!(m < static_cast<float>(cap))) return std::isnan(m) ? 0 : cap;
  return m > 0.0f ? static_cast<std::uint32_t>(m) : 0;
}

void clear_pre_roll(CaptureProcessor& p) { p.pre_roll_head = p.pre_roll_size = 0; }

PreRollFrame& pre_roll_at(CaptureProcessor& p, std::size_t i) {
  return p.pre_roll[(p.pre_roll_head + i) % PRE_ROLL_ROOM];
}

void drop_oldest_pre_roll(CaptureProcessor& p) {
  p.pre_roll_head = (p.pre_roll_head + 1) % PRE_ROLL_ROOM;
  --p.pre_roll_size;
}

void discard_far_end(CaptureProcessor& p) {
  FarEndBlock block;
  while (p.echo_far_end.try_recv(block)) {}
}

void reset_state(CaptureProcessor& p) {
  clear_pre_roll(p);
  opus_encoder_ctl(p.encoder.get(), OPUS_RESET_STATE);
  if (p.echo_canceller) p.echo_canceller->reset();
  p.denoiser = NoiseSuppressor::create();
  p.denoise_frames = 0;
  p.hp_prev_in = p.hp_prev_out = 0.0f;
  p.notches = {};
  p.hum_current = 0;
  p.bg_gain = 1.0f;
  p.bg_hold = 0;
  p.dry_delay.fill(0.0f);
  p.dry_pos = 0;
  p.hold_count = 0;
  p.agc_gain = 1.0f;
  p.gate_fade = 0.0f;
  p.reset_pending = false;
}

void update_notches(CaptureProcessor& p, std::uint32_t hum) {
  if (hum == p.hum_current) return;
  p.hum_current = hum;
  if (hum != 50 && hum != 60) return;
  for (int k = 1; k <= 3; ++k) {
    double f = double(k) * hum;
    double w0 = 2.0 * std::numbers::pi * f / 48000.0;
    double alpha = 2.0 * std::sin(w0) / f;
    HumNotch& n = p.notches[k - 1];
    n.g = 1.0 / (1.0 + alpha);
    n.c = -2.0 * std::cos(w0) * n.g;
    n.d = (1.0 - alpha) * n.g;
    n.s1 = n.s2 = 0.0;
  }
}

bool ptt_released(const CaptureProcessor& p, const VoiceEngine& e) {
  if (!p.packet_sender || !e.ptt.load(std::memory_order_relaxed)) return false;
  std::uint32_t vk = e.ptt_vk.load(std::memory_order_relaxed);
  return !(e.ptt_key_down && e.ptt_key_down(vk));
}

// Blends the suppressed signal with the dry one by `strength`; returns the
// largest speech probability of the frame's blocks.
float suppress_noise(CaptureProcessor& p, std::span<float, FRAME_SAMPLES> x, float s) {
  float vad = 0.0f;
  for (std::size_t b = 0; b < FRAME_SAMPLES; b += BLOCK_SAMPLES) {
    float* block = x.data() + b;
    std::array<float, BLOCK_SAMPLES> dry;
    std::copy(block, block + BLOCK_SAMPLES, dry.begin());
    float prob = p.denoiser ? p.denoiser->process(block) : NAN;
    if (!std::isnan(prob)) vad = std::max(vad, prob);
    for (std::size_t i = 0; i < BLOCK_SAMPLES; ++i) {
      float delayed = p.dry_delay[p.dry_pos];
      p.dry_delay[p.dry_pos] = dry[i];
      p.dry_pos = (p.dry_pos + 1) % NOISE_SUPPRESSOR_DELAY;
      block[i] = block[i] * s + delayed * (1.0f - s);
    }
  }
  return vad;
}

void output_stage(CaptureProcessor& p, std::span<float, FRAME_SAMPLES> x, bool transmitting, float a0, float a1,
                  float manual) {
  float target = transmitting ? 1.0f : 0.0f;
  float f0 = p.gate_fade;
  float level = f0;
  for (std::size_t i = 0; i < FRAME_SAMPLES; ++i) {
    float fi = static_cast<float>(i);
    float r = transmitting ? std::min(fi / 100.0f, 1.0f) : fi / 959.0f;
    level = f0 + (target - f0) * r;
    float a = a0 + (a1 - a0) * fi / 960.0f;
    x[i] = limit(a * x[i] * manual * level);
  }
  p.gate_fade = level;
  p.engine->output_level.store(meter(frame_rms(x), OUTPUT_METER_SCALE, 1000), std::memory_order_relaxed);
  encode_and_send_frame(p, x);
}

}  // namespace

void ramp_gain(float& bg_gain, std::uint8_t& bg_hold, std::span<float> samples, float vad, float background_db) {
  float target;
  if (vad >= 0.5f) {
    target = 1.0f;
    bg_hold = 6;
  } else if (background_db == 0.0f || bg_hold > 0) {
    target = 1.0f;
    if (bg_hold > 0) --bg_hold;
  } else {
    float m = std::pow(10.0f, -std::min(background_db, 24.0f) / 20.0f);
    float t = std::clamp((vad - 0.1f) / 0.4f, 0.0f, 1.0f);
    target = m + (1.0f - m) * t * t * (3.0f - 2.0f * t);
  }
  if (target == bg_gain) return;
  bool rise = target > bg_gain;
  float next = rise ? target : bg_gain + (target - bg_gain) * 0.25f;
  float length = rise ? 120.0f : 960.0f;
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] *= bg_gain + (next - bg_gain) * std::min(static_cast<float>(i + 1) / length, 1.0f);
  bg_gain = next;
}

std::unique_ptr<CaptureProcessor> new_capture_processor(SharedVoiceEngine engine, CommandSender packet_sender,
                                                        std::uint32_t bitrate, std::string& error) {
  auto p = std::make_unique<CaptureProcessor>();
  bool music = engine->music.load();
  p->encoder = make_encoder(music, bitrate, error);
  if (!p->encoder) return nullptr;
  p->denoiser = NoiseSuppressor::create();
  p->echo_canceller = EchoCanceller::create(error);
  if (!p->echo_canceller) return nullptr;
  p->session_gen = engine->session_gen.load();
  p->device_gen = engine->device_gen.load();
  p->music_mode = music;
  p->bitrate = bitrate;
  p->packet_sender = std::move(packet_sender);
  p->engine = std::move(engine);
  return p;
}

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// A new call session ends this processor; a new capture device only asks for
// a clean start. False when the frame belongs to an ended session.
bool follow_generations(CaptureProcessor& p, VoiceEngine& e) {
  if (e.session_gen.load(relaxed) != p.session_gen) return false;
  std::uint32_t gen = e.device_gen.load(relaxed);
  if (gen != p.device_gen) {
    p.reset_pending = true;
    p.device_gen = gen;
  }
  return true;
}

// Muted, not in a call or push-to-talk released: nothing is sent, the meters
// fall to zero, and the next live frame starts clean. True when idle.
bool stay_idle(CaptureProcessor& p, VoiceEngine& e) {
  if (e.active.load(relaxed) && !e.muted.load(relaxed) && !ptt_released(p, e)) return false;
  e.output_level.store(0, relaxed);
  e.input_level.store(0, relaxed);
  e.speech_level.store(0, relaxed);
  e.transmitting.store(false, relaxed);
  discard_far_end(p);
  clear_pre_roll(p);
  p.reset_pending = true;
  return true;
}

// The music switch (retried each frame until the new encoder exists) and the
// bitrate. Returns the music setting the frame is processed under.
bool follow_encoder_settings(CaptureProcessor& p, VoiceEngine& e) {
  bool music = e.music.load(relaxed);
  if (music != p.music_mode) {
    std::string ignored;
    if (Encoder enc = make_encoder(music, p.bitrate, ignored)) {
      p.encoder = std::move(enc);
      p.music_mode = music;
      clear_pre_roll(p);
      p.agc_gain = 1.0f;
    }
  }
  std::uint32_t bitrate = e.kbps.load(relaxed) * 1000;
  if (bitrate != p.bitrate &&
      opus_encoder_ctl(p.encoder.get(), OPUS_SET_BITRATE(static_cast<opus_int32>(bitrate))) == OPUS_OK)
    p.bitrate = bitrate;
  return music;
}

// NaN and infinities are silence; samples are clipped to full scale.
void clean_input(VoiceEngine& e, std::span<float, FRAME_SAMPLES> x) {
  for (float& s : x) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
  e.input_level.store(meter(frame_rms(x), INPUT_METER_SCALE, 1000), relaxed);
}

// Removes what the playback put into the microphone; the far end is always
// drained, so a canceller switched on later starts from fresh blocks.
void cancel_echo(CaptureProcessor& p, VoiceEngine& e, std::span<float, FRAME_SAMPLES> x) {
  if (!p.echo_far_end) return;
  if (p.packet_sender && e.echo.load(relaxed) && p.echo_canceller) {
    FarEndBlock block;
    while (p.echo_far_end.try_recv(block)) p.echo_canceller->far_end(block.data());
    p.echo_canceller->process(x.data());
    p.echo_canceller->process(x.data() + BLOCK_SAMPLES);
  } else {
    discard_far_end(p);
  }
}

void high_pass(CaptureProcessor& p, VoiceEngine& e, std::span<float, FRAME_SAMPLES> x) {
  if (!e.highpass.load(relaxed)) return;
  for (float& s : x) {
    float y = (p.hp_prev_out + s - p.hp_prev_in) * HIGH_PASS;
    p.hp_prev_in = s;
    p.hp_prev_out = y;
    s = y;
  }
}

// Notches at the mains frequency and two harmonics.
void notch_hum(CaptureProcessor& p, VoiceEngine& e, std::span<float, FRAME_SAMPLES> x) {
  update_notches(p, e.hum.load(relaxed));
  if (p.hum_current != 50 && p.hum_current != 60) return;
  for (float& s : x) {
    double v = s;
    for (HumNotch& n : p.notches) {
      double y = n.g * v + n.s1;
      n.s1 = n.c * (v - y) + n.s2;
      n.s2 = n.g * v - n.d * y;
      v = y;
    }
    s = static_cast<float>(v);
  }
}

struct Suppression {
  bool on = false;
  float speech = 0.0f;  // the frame's speech probability, 0 when the suppressor is off
};

Suppression suppress_noise_stage(CaptureProcessor& p, VoiceEngine& e, std::span<float, FRAME_SAMPLES> x) {
  float strength = static_cast<float>(e.strength.load(relaxed)) * 0.01f;
  Suppression out;
  out.on = e.noise.load(relaxed) && strength > 0.0f;
  if (out.on && !p.denoise_on) {
    p.dry_delay.fill(0.0f);
    p.dry_pos = 0;
    p.denoiser = NoiseSuppressor::create();
    p.denoise_frames = 0;
  }
  out.speech = out.on ? suppress_noise(p, x, strength) : 0.0f;
  if (out.on && p.denoise_frames < SUPPRESSOR_WARM_UP) ++p.denoise_frames;
  p.denoise_on = out.on;
  e.speech_level.store(static_cast<std::uint32_t>(std::clamp(out.speech, 0.0f, 1.0f) * 100.0f), relaxed);
  return out;
}

// The microphone test's noise-floor measurement silences its loop-back.
// True while it measures.
bool measure_calibration(CaptureProcessor& p, VoiceEngine& e, float rms) {
  if (p.packet_sender || !record_calibration_level(e, rms)) return false;
  e.transmitting.store(false, relaxed);
  e.output_level.store(0, relaxed);
  clear_pre_roll(p);
  p.gate_fade = 0.0f;
  p.hold_count = 0;
  return true;
}

struct GateDecision {
  float threshold = 0.0f;           // the set threshold, before adapting to the noise floor
  float speech_requirement = 0.0f;  // the speech probability the gate asks for, 0 for none
  bool opened = false;              // this frame opened (or re-opened) the gate
  bool transmitting = false;        // opened, or still held open
};

// The gate: a threshold that follows the noise floor, a speech requirement
// when the suppressor runs, and a hold that keeps it open between words.
GateDecision run_gate(CaptureProcessor& p, VoiceEngine& e, float rms, const Suppression& noise, bool music) {
  GateDecision g;
  g.threshold = static_cast<float>(e.gate.load(relaxed)) * GATE_UNIT;
  const float t0 = g.threshold;
  float threshold = t0;
  if (e.adaptive.load(relaxed) && t0 > 0.0f) {
    float f = p.noise_floor;
    if ((noise.on && noise.speech < QUIET_SPEECH) || rms < FLOOR_FOLLOW_RATIO * f || (rms < t0 && p.hold_count == 0)) {
      f += (rms - f) * (f > rms ? 0.1f : 0.012f);
      p.noise_floor = std::clamp(f, FLOOR_MIN, FLOOR_MAX);
    }
    threshold = std::max(t0, ADAPTIVE_RATIO * p.noise_floor);
    if (noise.speech > SURE_SPEECH) threshold = std::min(threshold, 0.6f * t0);
  }
  e.gate_level.store(meter(threshold, INPUT_METER_SCALE, 1000), relaxed);
  g.speech_requirement = (!music && t0 > 0.0f && noise.on) ? static_cast<float>(e.speech.load(relaxed)) / 100.0f : 0.0f;
  float requirement = g.speech_requirement;
  bool holding = p.hold_count > 0;
  if (holding) {
    threshold *= 0.65f;
    requirement = g.speech_requirement * 0.42f;
  }
  g.opened = rms >= threshold && noise.speech >= requirement;
  if (g.opened) {
    std::uint32_t hold_ms = e.hold.load(relaxed);
    p.hold_count = static_cast<std::int32_t>((hold_ms + 19) / 20) + 1;
  }
  g.transmitting = g.opened || holding;
  e.transmitting.store(g.transmitting, relaxed);
  p.hold_count = std::max(p.hold_count - 1, 0);
  return g;
}

struct Gains {
  float background = 0.0f;  // dB the background is lowered by between words, 0 for off
  float start = 1.0f;       // automatic gain at the frame's start and end
  float end = 1.0f;
  float manual = 1.0f;  // the user's own gain
};

// Background depth and automatic gain, which moves towards the level that
// brings speech to the target only while the gate opens on speech.
Gains automatic_gain(CaptureProcessor& p, VoiceEngine& e, float rms, const Suppression& noise, bool opened,
                     bool music) {
  Gains g;
  g.background = (!music && noise.on) ? static_cast<float>(e.background.load(relaxed)) : 0.0f;
  float max_gain = std::pow(10.0f, static_cast<float>(e.max_gain.load(relaxed)) / 20.0f);
  float a0 = p.agc_gain;
  float agc_target = 1.0f;
  if (e.auto_gain.load(relaxed)) {
    // The gain learns from speech only: noise that opens the gate must not
    // be raised towards a voice's level, nor set the gain the next word
    // starts with. Without the suppressor there is no speech measure, and
    // the gate alone decides.
    bool speech = noise.on ? noise.speech >= QUIET_SPEECH && p.denoise_frames >= SUPPRESSOR_WARM_UP : true;
    if (opened && speech) agc_target = std::clamp(AGC_TARGET / std::max(rms, 0.001f), QUIET_SPEECH, max_gain);
    else agc_target = std::min(a0, max_gain);
  }
  p.agc_gain = a0 + (agc_target - a0) * (a0 > agc_target ? 0.48f : 0.022f);
  g.start = a0;
  g.end = p.agc_gain;
  g.manual = static_cast<float>(e.gain.load(relaxed)) / 100.0f;
  return g;
}

// The gate just opened: the quiet start of the word kept while it was closed
// goes out first, the loud tail of it and at most `lead` frames.
void send_lead_in(CaptureProcessor& p, float t0, std::uint32_t lead, const Gains& g) {
  float pre_threshold = std::min(t0, std::max(1.6f * p.noise_floor, 0.52f * t0));
  std::size_t loud = 0;
  for (std::size_t i = p.pre_roll_size; i-- > 0;) {
    if (!(pre_roll_at(p, i).level > pre_threshold)) break;
    ++loud;
  }
  // A quiet consonant can sit below any level test, in noise all the
  // more: a few frames always go, the rising ones on top.
  std::size_t keep = std::min<std::size_t>(std::max(loud + 1, MIN_LEAD_FRAMES), lead);
  while (p.pre_roll_size > keep) drop_oldest_pre_roll(p);
  bool first = true;
  while (p.pre_roll_size > 0) {
    PreRollFrame& f = pre_roll_at(p, 0);
    bool fade_in = first && p.gate_fade < 1.0f;
    for (std::size_t i = 0; i < FRAME_SAMPLES; ++i) {
      float v = f.samples[i] * g.start * g.manual;
      if (fade_in) v *= std::min(static_cast<float>(i) / 128.0f, 1.0f);
      f.samples[i] = limit(v);
    }
    encode_and_send_frame(p, f.samples);
    p.gate_fade = 1.0f;
    first = false;
    drop_oldest_pre_roll(p);
  }
}

// While the gate is shut and faded out, the frame is kept for a lead-in.
void keep_for_lead_in(CaptureProcessor& p, std::span<const float, FRAME_SAMPLES> x, float rms, std::uint32_t lead) {
  while (p.pre_roll_size >= lead) drop_oldest_pre_roll(p);
  PreRollFrame& slot = p.pre_roll[(p.pre_roll_head + p.pre_roll_size) % PRE_ROLL_ROOM];
  slot.level = rms;
  std::copy(x.begin(), x.end(), slot.samples.begin());
  ++p.pre_roll_size;
}

}  // namespace

void process_capture_frame(CaptureProcessor& p, std::span<float, FRAME_SAMPLES> x) {
  VoiceEngine& e = *p.engine;
  if (!follow_generations(p, e)) return;
  if (stay_idle(p, e)) return;
  if (p.reset_pending) reset_state(p);
  const bool music = follow_encoder_settings(p, e);

  clean_input(e, x);
  cancel_echo(p, e, x);
  high_pass(p, e, x);
  notch_hum(p, e, x);
  const Suppression noise = suppress_noise_stage(p, e, x);
  const float rms = frame_rms(x);
  if (measure_calibration(p, e, rms)) return;

  const GateDecision gate = run_gate(p, e, rms, noise, music);
  const Gains gains = automatic_gain(p, e, rms, noise, gate.opened, music);
  const std::uint32_t lead = e.lead_frames.load(relaxed);
  // Whenever a gate can close, the frames it kept back go out first when it
  // opens, so the quiet start of a word is heard.
  const bool use_lead = gate.threshold > 0.0f && lead > 0;
  if (!use_lead) clear_pre_roll(p);

  if (gate.transmitting) {
    ramp_gain(p.bg_gain, p.bg_hold, x, noise.speech, gains.background);
    if (use_lead && p.pre_roll_size > 0) send_lead_in(p, gate.threshold, lead, gains);
    else clear_pre_roll(p);
    output_stage(p, x, true, gains.start, gains.end, gains.manual);
    return;
  }
  // Closed: a frame that is faded out is kept for the next lead-in; the fade
  // to silence still goes out.
  if (p.gate_fade < 0.001f) {
    if (use_lead) keep_for_lead_in(p, x, rms, lead);
    e.output_level.store(0, relaxed);
    return;
  }
  ramp_gain(p.bg_gain, p.bg_hold, x, noise.speech, gains.background);
  clear_pre_roll(p);
  output_stage(p, x, false, gains.start, gains.end, gains.manual);
}

void encode_and_send_frame(CaptureProcessor& p, std::span<const float, FRAME_SAMPLES> samples) {
  std::array<std::uint8_t, MAX_VOICE_PACKET + 1> buffer;
  buffer[0] = 0x01;
  int n = opus_encode_float(p.encoder.get(), samples.data(), static_cast<int>(FRAME_SAMPLES), buffer.data() + 1,
                            static_cast<opus_int32>(MAX_VOICE_PACKET));
  if (n <= 0) return;
  VoiceEngine& e = *p.engine;
  if (!p.packet_sender) {
    receive_own_voice_packet(e, std::span(buffer.data() + 1, static_cast<std::size_t>(n)));
    return;
  }
  if (p.packet_sender.waiting() >= p.backlog_limit) return;
  if (!e.active.load() || e.muted.load() || e.session_gen.load() != p.session_gen ||
      e.device_gen.load() != p.device_gen)
    return;
  std::vector<std::uint8_t> frame(buffer.begin(), buffer.begin() + 1 + n);
  p.packet_sender.try_send(NetCommand(std::move(frame)));
}

void run_capture_thread(SpscReceiver<AudioFrame> frames, std::unique_ptr<CaptureProcessor> processor) {
  SharedVoiceEngine engine = processor->engine;
  AudioFrame frame;
  while (frames.recv(frame)) {
    if (frame.device_gen != engine->device_gen.load()) continue;
    if (processor->session_gen != engine->session_gen.load() || !engine->active.load()) break;
    process_capture_frame(*processor, frame.samples);
  }
  // Dropping the processor releases the codec, the filters and the far-end queue.
}
