// Per-sender receive buffers: decoding, the jitter estimate, the depth rule
// with its cut-back crossfade, and the small operations on the receiver map.
#include <opus.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "audio/receive_buffers.h"
#include "audio/voice_engine.h"
#include "base/saturating.h"

void OpusDecoderDeleter::operator()(OpusDecoder* d) const { opus_decoder_destroy(d); }

namespace {

constexpr std::size_t MAX_PACKET_BYTES = 1400;
constexpr std::size_t DECODE_BUFFER_FLOATS = 1920;
constexpr float LOUD_PEAK = 0.008f;
constexpr auto SPEAKING_WINDOW = std::chrono::milliseconds(280);
constexpr std::size_t CUT_CROSSFADE = 240;
// A gap this long is a pause between talk spurts, not jitter.
constexpr float PAUSE_GAP_MS = 150.0f;
// Packets closer than this after a pause came out of the sender together.
constexpr float LEAD_IN_GAP_MS = 8.0f;
constexpr std::size_t SKIP_SHORTEST = 96;  // 2 ms: the highest voice pitch period
constexpr std::size_t SKIP_LONGEST = 480;  // 10 ms per packet: at most half a frame
constexpr std::size_t SKIP_OVERLAP = 240;
// Below -50 dBFS nothing of a voice is heard in a call: a lead-in's quiet
// frames in front of the words may be left out.
constexpr float INAUDIBLE_PEAK = 0.003f;
// Of that quiet, 3 ms stay in front of the words: the fade-in of a receiver
// that starts playing takes them, and the onset keeps its rise.
constexpr std::size_t QUIET_KEPT = 144;

bool accepted_sender(const VoiceEngine& e, std::int64_t sender, bool own_loopback) {
  // The minimum has no negation; 0 is nobody.
  if (sender == 0 || sender == std::numeric_limits<std::int64_t>::min()) return false;
  if (sender < 0 && -sender != e.watched_stream) return false;
  if (e.receivers.contains(sender)) return true;
  // A new receiver: only for someone in the call, and never beyond the cap,
  // whatever ids the service puts on its frames.
  if (e.receivers.size() >= MAX_VOICE_RECEIVERS) return false;
  if (own_loopback || !e.call_members) return true;
  return e.call_members->contains(sender < 0 ? -sender : sender);
}

void update_jitter(VoiceReceiver& r, MonoClock::time_point now) {
  if (!r.last_arrival) {
    r.lead_in_burst = true;
  } else {
    auto gap = now - *r.last_arrival;
    float dt = std::chrono::duration<float, std::milli>(gap).count();
    if (dt > PAUSE_GAP_MS) {
      if (dt > 2500.0f) r.jitter_ms = 0.0f;
      r.lead_in_burst = true;
    } else if (r.lead_in_burst && dt < LEAD_IN_GAP_MS) {
      // Still the lead-in that came with the gate's opening.
    } else {
      r.lead_in_burst = false;
      float d = std::min(std::fabs(dt - 20.0f), 55.0f);
      r.jitter_ms += (d - r.jitter_ms) * (d > r.jitter_ms ? 0.12f : 0.035f);
    }
  }
  r.last_arrival = now;
}

// Drops the oldest samples of a queue that ran ahead, blending what playback
// would have continued with into the first kept samples so the jump is not a
// click.
void cut_queue(VoiceReceiver& r, std::size_t keep) {
  PairRing& q = r.queue;
  std::size_t excess = q.size() - keep;
  std::size_t x = std::min({excess, keep, CUT_CROSSFADE});
  for (std::size_t i = 0; i < x; ++i) {
    float w = static_cast<float>(i + 1) / static_cast<float>(x);
    StereoPair& kept = q.at(excess + i);
    const StereoPair& old = q.at(i);
    kept.left = kept.left * w + old.left * (1.0f - w);
    kept.right = kept.right * w + old.right * (1.0f - w);
  }
  q.drop_front(excess);
  r.drops = saturating_add(r.drops, 1);
}

// The sender's lead-in arrives all at once after a pause and would leave the
// whole talk spurt that much later than the target. What of it runs ahead of
// the target and is silence in front of the words is left out at once; the
// words themselves are played whole.
void drop_quiet_lead(VoiceReceiver& r, std::size_t target) {
  PairRing& q = r.queue;
  if (q.size() <= target) return;
  std::size_t excess = q.size() - target, quiet = 0;
  while (quiet < excess + QUIET_KEPT && quiet < q.size()) {
    const StereoPair& p = q.at(quiet);
    // A NaN is no silence.
    if (!(std::fabs(p.left) <= INAUDIBLE_PEAK && std::fabs(p.right) <= INAUDIBLE_PEAK)) break;
    ++quiet;
  }
  std::size_t drop = std::min(excess, quiet > QUIET_KEPT ? quiet - QUIET_KEPT : 0);
  if (drop < SKIP_SHORTEST) return;
  q.drop_front(drop);
}

void remember_depth(VoiceReceiver& r) {
  r.recent_depths[r.depth_pos] = r.queue.size();
  r.depth_pos = (r.depth_pos + 1) % DEPTH_HISTORY;
  r.depth_count = std::min(r.depth_count + 1, DEPTH_HISTORY);
}

// How many samples the buffer holds beyond its target, going by the
// shortest queue seen right after the recent appends (and this one). The
// playback device takes a whole buffer at a time, so the queue after an
// append moves by a device buffer with the phase between packets and device
// callbacks; the shortest of them is the depth that lasts. Shrinking stops
// when that is the target itself: every packet still lands on at least the
// target depth, as at the start of playback, and on a steady network the
// buffer plays at its target instead of a part of a device buffer above it.
std::size_t lasting_excess(const VoiceReceiver& r, std::size_t after_append, std::size_t target) {
  if (r.depth_count < DEPTH_HISTORY) return 0;
  std::size_t low = after_append;
  for (std::size_t d : r.recent_depths) low = std::min(low, d);
  return low > target ? low - target : 0;
}

}  // namespace

std::uint32_t target_buffer_frames(std::uint32_t buffer_frames, bool auto_buffer, bool stream_audio, float jitter_ms) {
  std::uint32_t base = stream_audio ? std::max<std::uint32_t>(buffer_frames, 2) : buffer_frames;
  if (!auto_buffer) return base;
  float extra_f = std::round(std::max(jitter_ms - 4.0f, 0.0f) / 6.0f);  // halves away from zero
  std::uint32_t extra = extra_f >= 3.0f ? 3u : static_cast<std::uint32_t>(extra_f);
  return std::min<std::uint32_t>(base + extra, 5);
}

std::size_t similar_skip(std::span<const float> mono, std::size_t longest) {
  longest = std::min(longest, SKIP_LONGEST);
  if (longest < SKIP_SHORTEST || mono.size() < longest + SKIP_OVERLAP) return 0;
  std::span<const float> head = mono.first(SKIP_OVERLAP);
  double head_energy = 0.0;
  for (float a : head) head_energy += double(a) * a;
  std::size_t best = longest;
  double best_score = -2.0;
  for (std::size_t skip = SKIP_SHORTEST; skip <= longest; ++skip) {
    double dot = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < SKIP_OVERLAP; ++i) {
      double b = mono[skip + i];
      dot += head[i] * b;
      energy += b * b;
    }
    double norm = std::sqrt(head_energy * energy);
    // Silence matches anything: then the longest skip wins.
    double score = norm > 1e-12 ? dot / norm : 1.0;
    // Near-equal matches go to the longer skip, which gets back sooner.
    if (score > best_score + 1e-9 || (score >= best_score - 1e-9 && skip > best)) {
      best_score = score;
      best = skip;
    }
  }
  return best;
}

std::size_t skip_with_overlap(std::span<StereoPair> pairs, std::size_t skip) {
  if (skip == 0 || pairs.size() < skip + SKIP_OVERLAP) return pairs.size();
  for (std::size_t i = 0; i < SKIP_OVERLAP; ++i) {
    float w = static_cast<float>(i + 1) / static_cast<float>(SKIP_OVERLAP + 1);
    const StereoPair& a = pairs[i];
    const StereoPair& b = pairs[skip + i];
    pairs[i] = {a.left * (1.0f - w) + b.left * w, a.right * (1.0f - w) + b.right * w};
  }
  std::copy(pairs.begin() + static_cast<std::ptrdiff_t>(skip + SKIP_OVERLAP), pairs.end(),
            pairs.begin() + static_cast<std::ptrdiff_t>(SKIP_OVERLAP));
  return pairs.size() - skip;
}

namespace {

enum class Decoded { no_decoder, not_one_frame, frame };

// Decodes one packet of `sender` into `pcm` under the decoding lock.
Decoded decode_packet(VoiceEngine& e, std::int64_t sender, int channels, std::span<const std::uint8_t> packet,
                      float (&pcm)[DECODE_BUFFER_FLOATS]) {
  std::lock_guard held(e.decode_lock);
  auto it = e.decoders.find(sender);
  if (it == e.decoders.end() || it->second.channels != channels) {
    if (it == e.decoders.end() && e.decoders.size() >= MAX_VOICE_RECEIVERS) return Decoded::no_decoder;
    int err = OPUS_OK;
    OpusDecoder* dec = opus_decoder_create(48000, channels, &err);
    if (!dec || err != OPUS_OK) {
      if (dec) opus_decoder_destroy(dec);
      return Decoded::no_decoder;
    }
    VoiceDecoder made;
    made.decoder.reset(dec);
    made.channels = channels;
    it = e.decoders.insert_or_assign(sender, std::move(made)).first;
  }
  int frame_size = static_cast<int>(DECODE_BUFFER_FLOATS) / channels;
  int got = opus_decode_float(it->second.decoder.get(), packet.data(), static_cast<opus_int32>(packet.size()), pcm,
                              frame_size, 0);
  return got == static_cast<int>(FRAME_SAMPLES) ? Decoded::frame : Decoded::not_one_frame;
}

// Drops the decoders of senders that have no receive buffer any more.
void forget_unused_decoders(VoiceEngine& e) {
  std::set<std::int64_t> kept;
  {
    std::lock_guard held(e.lock);
    for (const auto& entry : e.receivers) kept.insert(entry.first);
  }
  std::lock_guard held(e.decode_lock);
  std::erase_if(e.decoders, [&](const auto& entry) { return !kept.contains(entry.first); });
}

}  // namespace

namespace {
void receive_packet(VoiceEngine& e, std::int64_t sender, std::span<const std::uint8_t> packet,
                    MonoClock::time_point now, bool own_loopback) {
  if (!e.active.load(std::memory_order_relaxed) || e.deafened.load(std::memory_order_relaxed)) return;
  if (packet.empty() || packet.size() > MAX_PACKET_BYTES) return;
  {
    std::lock_guard held(e.lock);
    if (!accepted_sender(e, sender, own_loopback)) return;
  }
  bool stream_audio = sender < 0;
  int channels = stream_audio ? 2 : 1;
  float pcm[DECODE_BUFFER_FLOATS] = {};
  Decoded decoded = decode_packet(e, sender, channels, packet, pcm);
  if (decoded == Decoded::no_decoder) return;

  std::lock_guard held(e.lock);
  // The watched stream or the call may have changed while the packet was decoded.
  if (!accepted_sender(e, sender, own_loopback)) return;
  auto it = e.receivers.find(sender);
  if (it == e.receivers.end()) {
    VoiceReceiver r;
    r.channels = channels;
    r.last_loud = now - std::chrono::seconds(2);
    if (stream_audio) {
      r.volume = e.stream_volume;
    } else {
      auto v = e.person_volumes.find(sender);
      r.volume = v == e.person_volumes.end() ? 1.0f : v->second;
    }
    it = e.receivers.emplace(sender, std::move(r)).first;
  }
  VoiceReceiver& r = it->second;
  if (decoded != Decoded::frame) return;

  update_jitter(r, now);
  std::uint32_t n = target_buffer_frames(e.buffer_frames, e.auto_buffer, stream_audio, r.jitter_ms);
  std::size_t headroom = stream_audio ? 4 : 6;
  if (r.queue.size() > (headroom + n) * FRAME_SAMPLES) cut_queue(r, n * FRAME_SAMPLES);

  std::array<StereoPair, FRAME_SAMPLES> pairs;
  float peak = 0.0f;
  for (std::size_t i = 0; i < FRAME_SAMPLES; ++i) {
    StereoPair p = stream_audio ? StereoPair{pcm[2 * i], pcm[2 * i + 1]} : StereoPair{pcm[i], pcm[i]};
    pairs[i] = p;
    // fmax ignores a NaN operand.
    peak = std::fmax(peak, std::fabs(p.left));
    peak = std::fmax(peak, std::fabs(p.right));
  }

  // A burst (the sender's lead-in, or packets held up on the way) leaves the
  // buffer deeper than its target for good, and every later word would be
  // heard that much later. Shrink it back a little per packet, leaving out a
  // stretch that the following one resembles, so nothing is cut audibly.
  std::size_t length = FRAME_SAMPLES;
  if (!r.playing) r.depth_count = 0;
  std::size_t excess = lasting_excess(r, r.queue.size() + FRAME_SAMPLES, n * FRAME_SAMPLES);
  if (excess >= SKIP_SHORTEST) {
    std::array<float, FRAME_SAMPLES> mono;
    for (std::size_t i = 0; i < FRAME_SAMPLES; ++i) mono[i] = (pairs[i].left + pairs[i].right) * 0.5f;
    length = skip_with_overlap(pairs, similar_skip(mono, excess));
  }
  for (std::size_t i = 0; i < length; ++i) r.queue.push(pairs[i]);
  if (r.lead_in_burst) drop_quiet_lead(r, n * FRAME_SAMPLES);
  remember_depth(r);

  if (r.queue.size() >= n * FRAME_SAMPLES) {
    r.playing = true;
    r.start_wait = 0;
  } else if (!r.playing && r.start_wait == 0) {
    r.start_wait = static_cast<std::uint64_t>(n - 1) * FRAME_SAMPLES;
  }
  if (peak > LOUD_PEAK) r.last_loud = now;
  r.last_peak = peak;
}
}  // namespace

void receive_voice_packet_at(VoiceEngine& e, std::int64_t sender, std::span<const std::uint8_t> packet,
                             MonoClock::time_point now) {
  receive_packet(e, sender, packet, now, false);
}

void receive_voice_packet(VoiceEngine& e, std::int64_t sender, std::span<const std::uint8_t> packet) {
  receive_packet(e, sender, packet, MonoClock::now(), false);
}

void receive_own_voice_packet(VoiceEngine& e, std::span<const std::uint8_t> packet) {
  receive_packet(e, 1, packet, MonoClock::now(), true);
}

void receive_voice_frame(VoiceEngine& e, std::uint8_t kind, std::int64_t sender,
                         std::span<const std::uint8_t> payload) {
  if (kind != 1 && kind != 3) return;
  receive_voice_packet(e, sender, payload);
}

VoiceFrameSink voice_frame_sink(SharedVoiceEngine engine) {
  if (!engine) return {};
  return [engine = std::move(engine)](std::uint8_t kind, std::int64_t key, std::span<const std::uint8_t> payload) {
    receive_voice_frame(*engine, kind, key, payload);
  };
}

VoiceFrameSink voice_frame_sink(VoiceEngine& engine) {
  return [&engine](std::uint8_t kind, std::int64_t key, std::span<const std::uint8_t> payload) {
    receive_voice_frame(engine, kind, key, payload);
  };
}

void set_stream_volume(VoiceEngine& e, float gain) {
  if (std::isnan(gain)) gain = 0.0f;
  std::lock_guard held(e.lock);
  e.stream_volume = gain;
  for (auto& [id, r] : e.receivers)
    if (id < 0) r.volume = gain;
}

void set_person_volume(VoiceEngine& e, std::int64_t uid, float gain) {
  if (std::isnan(gain)) gain = 0.0f;
  std::lock_guard held(e.lock);
  e.person_volumes[uid] = gain;
  auto it = e.receivers.find(uid);
  if (it != e.receivers.end()) it->second.volume = gain;
}

void set_watched_stream(VoiceEngine& e, std::int64_t uid) {
  {
    std::lock_guard held(e.lock);
    e.watched_stream = uid;
    std::erase_if(e.receivers, [&](const auto& entry) {
      std::int64_t id = entry.first;
      if (id > 0) return false;
      return !(uid > 0 && id == -uid);
    });
  }
  forget_unused_decoders(e);
}

void retain_receivers(VoiceEngine& e, const std::set<std::int64_t>& uids) {
  {
    std::lock_guard held(e.lock);
    e.call_members = uids;
    std::erase_if(e.receivers, [&](const auto& entry) {
      std::int64_t id = entry.first;
      if (id == std::numeric_limits<std::int64_t>::min()) return true;
      return !uids.contains(id < 0 ? -id : id);
    });
  }
  forget_unused_decoders(e);
}

VoiceStats voice_stats(VoiceEngine& e) {
  std::lock_guard held(e.lock);
  VoiceStats s;
  std::size_t longest = 0;
  for (const auto& [id, r] : e.receivers) {
    longest = std::max(longest, r.queue.size());
    s.pauses = saturating_add(s.pauses, r.pauses);
    s.drops = saturating_add(s.drops, r.drops);
  }
  s.buffered_ms = static_cast<std::uint32_t>(longest / 48);
  return s;
}

bool is_speaking_at(VoiceEngine& e, std::int64_t uid, MonoClock::time_point now) {
  std::lock_guard held(e.lock);
  auto it = e.receivers.find(uid);
  if (it == e.receivers.end()) return false;
  auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second.last_loud);
  return since < SPEAKING_WINDOW;
}

bool is_speaking(VoiceEngine& e, std::int64_t uid) { return is_speaking_at(e, uid, MonoClock::now()); }

void stop_voice(VoiceEngine& e) {
  e.active.store(false);
  e.session_gen.fetch_add(1);
  {
    std::lock_guard held(e.lock);
    e.receivers.clear();
    e.clip.reset();
  }
  {
    std::lock_guard held(e.decode_lock);
    e.decoders.clear();
  }
  e.transmitting.store(false);
  e.output_level.store(0);
}
