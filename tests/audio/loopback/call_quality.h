// A measured call between two whole clients in the demo voice room. Each
// client's microphone and headphones are named pipes that SDL's disk driver
// reads and writes; one thread feeds and drains them at exactly 48 kHz in
// 5 ms steps, so every time figure is real time (the driver paces itself by
// sleeping, which on plain files runs about 5 % fast). Speech is made here
// with espeak-ng and sox. Boris's headphones leak back into his microphone
// 50 ms later at -10 dB, as loudspeakers would.
//
// The figures: mouth-to-ear delay per 200 ms of speech (median, p10, p90),
// the delay of the devices and pipes alone (the call's delay less that and
// the codec's is the client's own share),
// the longest dropout inside speech, what the chain does to noise alone,
// echo return loss per second at Alice's ear, STOI (the short-time
// objective intelligibility measure, computed here as published: 10 kHz,
// 15 third-octave bands, 384 ms segments, -15 dB clipping) and how far what
// comes out differs from what went in (the signal-to-difference ratio after
// alignment and one best gain).
//
// The aims each figure is printed against: the median mouth-to-ear delay at
// most 5 ms above the sum of its fixed stages (the set-up's devices and
// pipes, Opus's framing and look-ahead, the receive buffer's target depth
// and the delay of the audio processing library's blocks); p10 to p90
// within 10 ms; no dropout over 20 ms; at least 20 dB of echo return loss
// in every second, the first ones included; STOI of clean speech at least
// 0.97.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/echo_canceller.h"
#include "audio/noise_suppressor.h"
#include "audio/voice_streams.h"
#include "net/protocol.h"
#include "net/session_harness.h"

extern char** environ;

namespace call_quality {

using Signal = std::vector<float>;
constexpr int RATE = 48000;
constexpr std::size_t TICK = 240;  // 5 ms
constexpr std::int64_t VOICE_ROOM = 12;

// ---------------------------------------------------------------- material

inline bool run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline Signal read_raw(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Signal s(bytes.size() / sizeof(float));
  std::memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
  return s;
}

// Russian phrases that start with quiet consonants, spoken by espeak-ng and
// brought to 48 kHz by sox, with pauses of different lengths between them
// so that the gate closes and opens again.
inline bool make_speech(const std::filesystem::path& dir, Signal& out, std::string& error) {
  const char* phrases[] = {
      "Сначала проверим, как слышно меня сейчас.",
      "Сегодня собрание в семь часов.",
      "Слушай, скажи, пожалуйста, всё ли понятно?",
      "Хорошо, фильм начнётся в субботу.",
      "Спасибо, счастливо, до встречи.",
      "Шесть сорок, снова сбор у станции.",
  };
  const double pauses[] = {0.9, 0.6, 1.2, 0.7, 1.0, 0.8};
  out.assign(RATE / 2, 0.0f);
  for (std::size_t i = 0; i < std::size(phrases); ++i) {
    auto wav = dir / ("phrase" + std::to_string(i) + ".wav");
    auto raw = dir / ("phrase" + std::to_string(i) + ".raw");
    if (!run_program({"espeak-ng", "-v", "ru", "-s", "150", "-w", wav.string(), phrases[i]})) {
      error = "espeak-ng is missing or failed";
      return false;
    }
    if (!run_program({"sox", wav.string(), "-t", "raw", "-r", "48000", "-e", "floating-point", "-b", "32", "-c", "1",
                      raw.string(), "norm", "-6"})) {
      error = "sox is missing or failed";
      return false;
    }
    Signal p = read_raw(raw);
    if (p.empty()) {
      error = "no speech was made";
      return false;
    }
    out.insert(out.end(), p.begin(), p.end());
    out.insert(out.end(), static_cast<std::size_t>(pauses[i] * RATE), 0.0f);
  }
  return true;
}

// Pink noise (Kellet's filter over white noise), scaled to `rms`.
inline Signal pink_noise(std::size_t n, float rms, std::uint32_t seed) {
  Signal s(n);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    double w = static_cast<std::int32_t>(seed) / 2147483648.0;
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    double v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    b6 = w * 0.115926;
    s[i] = static_cast<float>(v);
    sum += v * v;
  }
  double k = rms / std::sqrt(sum / static_cast<double>(n));
  for (float& x : s) x = static_cast<float>(x * k);
  return s;
}

inline double rms_of(const float* x, std::size_t n) {
  if (n == 0) return 0.0;
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(n));
}

inline double db(double rms) { return rms > 1e-9 ? 20.0 * std::log10(rms) : -180.0; }

// The rms of the parts of `s` that carry speech (5 ms blocks within 30 dB
// of the loudest).
inline double active_rms(const Signal& s) {
  std::vector<double> blocks;
  for (std::size_t b = 0; b + TICK <= s.size(); b += TICK) blocks.push_back(rms_of(&s[b], TICK));
  double top = blocks.empty() ? 0.0 : *std::max_element(blocks.begin(), blocks.end());
  double sum = 0;
  std::size_t n = 0;
  for (double r : blocks)
    if (r > top * 0.0316) {
      sum += r * r;
      ++n;
    }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// ---------------------------------------------------------------- devices

// One person's two pipes, driven by the pacing thread.
struct Line {
  std::filesystem::path mic_path, ear_path;
  int mic = -1;  // we write, SDL reads (mono float)
  int ear = -1;  // SDL writes (stereo float), we read
  Signal mouth;  // what the person says, from the start of a take
  std::size_t mouth_pos = 0;
  float echo_gain = 0.0f;  // the headphones heard again by the microphone
  std::size_t echo_delay = 0;
  Signal echo_ring = Signal(RATE, 0.0f);
  std::size_t echo_pos = 0;
  Signal said, heard;                         // recordings of a take, sample-aligned
  std::size_t missing_ear = 0, lost_mic = 0;  // device underruns and overruns, in samples
};

// Feeds and drains both people's pipes in 5 ms steps on the real clock.
class PacedDevices {
 public:
  explicit PacedDevices(const std::filesystem::path& dir) {
    for (int i = 0; i < 2; ++i) {
      Line& l = lines_[i];
      l.mic_path = dir / (std::string(i ? "boris" : "alice") + "-mic.pipe");
      l.ear_path = dir / (std::string(i ? "boris" : "alice") + "-ear.pipe");
      ::mkfifo(l.mic_path.c_str(), 0600);
      ::mkfifo(l.ear_path.c_str(), 0600);
      // Read-write keeps the microphone pipe open for SDL without a wait;
      // the headphones are read without waiting, as a device would play.
      l.mic = ::open(l.mic_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      l.ear = ::open(l.ear_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      // Two pages: SDL's 10 ms buffers queue no deeper than a device's.
      ::fcntl(l.mic, F_SETPIPE_SZ, 8192);
      ::fcntl(l.ear, F_SETPIPE_SZ, 8192);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~PacedDevices() {
    stop_ = true;
    thread_.join();
    for (Line& l : lines_) {
      ::close(l.mic);
      ::close(l.ear);
    }
  }
  bool ready() const { return lines_[0].mic >= 0 && lines_[0].ear >= 0 && lines_[1].mic >= 0 && lines_[1].ear >= 0; }
  Line& line(int i) { return lines_[i]; }

  // Points SDL's disk driver at one person's pipes for the devices opened next.
  void select(int i) {
    ::setenv("SDL_DISKAUDIOFILE", lines_[i].ear_path.c_str(), 1);
    ::setenv("SDL_DISKAUDIOFILEIN", lines_[i].mic_path.c_str(), 1);
  }

  // Starts a take: the mouths begin at the next step, recordings from empty.
  void begin(Signal alice, Signal boris, float boris_echo_gain, std::size_t echo_delay) {
    std::lock_guard held(lock_);
    lines_[0].mouth = std::move(alice);
    lines_[1].mouth = std::move(boris);
    for (Line& l : lines_) {
      l.mouth_pos = 0;
      l.said.clear();
      l.heard.clear();
      l.missing_ear = l.lost_mic = 0;
      l.echo_gain = 0.0f;
      std::fill(l.echo_ring.begin(), l.echo_ring.end(), 0.0f);
    }
    lines_[1].echo_gain = boris_echo_gain;
    lines_[1].echo_delay = echo_delay;
    target_ = std::max(lines_[0].mouth.size(), lines_[1].mouth.size());
    recording_ = true;
  }
  // Waits until the longer mouth signal has been said and heard.
  bool wait_for_take(std::chrono::seconds limit) {
    std::unique_lock held(lock_);
    bool done = cv_.wait_for(held, limit, [&] { return !recording_; });
    return done;
  }
  std::size_t late_steps() const { return late_steps_; }

 private:
  void step(Line& l, bool record) {
    std::array<float, TICK * 2> stereo{};
    auto* bytes = reinterpret_cast<char*>(stereo.data());
    std::size_t want = sizeof(stereo), got = 0;
    while (got < want) {
      ssize_t n = ::read(l.ear, bytes + got, want - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (record && got < want) l.missing_ear += (want - got) / (2 * sizeof(float));
    std::array<float, TICK> ear{}, mic{};
    for (std::size_t i = 0; i < TICK; ++i) ear[i] = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f;
    for (std::size_t i = 0; i < TICK; ++i) {
      float m = l.mouth_pos < l.mouth.size() ? l.mouth[l.mouth_pos++] : 0.0f;
      l.echo_ring[l.echo_pos] = ear[i];
      std::size_t back = (l.echo_pos + l.echo_ring.size() - l.echo_delay) % l.echo_ring.size();
      l.echo_pos = (l.echo_pos + 1) % l.echo_ring.size();
      mic[i] = m + l.echo_gain * l.echo_ring[back];
      if (record) l.said.push_back(m);
    }
    if (record) l.heard.insert(l.heard.end(), ear.begin(), ear.end());
    if (::write(l.mic, mic.data(), sizeof(mic)) != static_cast<ssize_t>(sizeof(mic))) l.lost_mic += TICK;
  }

  void run() {
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      next += std::chrono::microseconds(5000);
      std::this_thread::sleep_until(next);
      if (std::chrono::steady_clock::now() - next > std::chrono::milliseconds(5)) ++late_steps_;
      std::lock_guard held(lock_);
      for (Line& l : lines_) step(l, recording_);
      if (recording_ && lines_[0].said.size() >= target_) {
        recording_ = false;
        cv_.notify_all();
      }
    }
  }

  Line lines_[2];
  std::mutex lock_;
  std::condition_variable cv_;
  bool recording_ = false;
  std::size_t target_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> late_steps_{0};
  std::thread thread_;
};

// One signed-in client in the voice room with SDL's devices on its pipes.
struct Person {
  TempFolder folder;
  SharedVoiceEngine engine = new_shared_voice_engine();
  std::unique_ptr<Client> client;
  std::unique_ptr<VoiceStreams> streams;
  nlohmann::json settings = nlohmann::json::object();

  Person(const SessionConfig& config, const std::string& login, const std::string& password) {
    client = std::make_unique<Client>(folder.path(), config, engine);
    if (client->events().next_type("login").is_null()) return;
    client->send(login_request(login, password, "", ""));
    if (client->events().next_type("ready").is_null()) return;
    client->send(join_voice_request(VOICE_ROOM, false, false, false));
    joined = !client->events().next_type("voice").is_null();
  }
  bool start(std::string& error) {
    apply_voice_settings(*engine, settings, false, false);
    streams = start_voice(system_audio_host(), engine, settings, client->requests(), nullptr, error);
    if (streams && !streams->input) error = "no microphone";
    return streams && streams->input;
  }
  void stop() { streams.reset(); }
  bool joined = false;
};

// The set-up without a client: one person's microphone wired straight to the
// other's headphones through the same devices, a ring between the two device
// callbacks that plays silence when it runs dry and drops what it has held
// for half a second without need. It settles at the least delay the devices
// and pipes allow, which is what the call is compared with.
class Wire {
 public:
  bool start(std::string& error) {
    AudioHost& host = system_audio_host();
    auto in = host.default_device(AudioDirection::capture);
    auto out = host.default_device(AudioDirection::playback);
    if (!in || !out) {
      error = "no devices for the wire";
      return false;
    }
    AudioStreamConfig in_config{RATE, 1, AudioSampleFormat::f32}, out_config{RATE, 2, AudioSampleFormat::f32};
    auto ignore = [](const std::string&) {};
    output_ = host.open_stream(
        *out, out_config, [this](void* data, std::size_t frames) { pull(static_cast<float*>(data), frames); }, ignore,
        error);
    if (!output_ || !output_->play().empty()) return false;
    input_ = host.open_stream(
        *in, in_config, [this](void* data, std::size_t frames) { push(static_cast<const float*>(data), frames); },
        ignore, error);
    return input_ && input_->play().empty();
  }
  void stop() {
    input_.reset();
    output_.reset();
  }

 private:
  void push(const float* x, std::size_t n) {
    std::lock_guard held(lock_);
    for (std::size_t i = 0; i < n && ring_.size() < RATE; ++i) ring_.push_back(x[i]);
  }
  void pull(float* out, std::size_t frames) {
    std::lock_guard held(lock_);
    least_ = std::min(least_, ring_.size());
    if (++pulls_ == 50) {
      ring_.erase(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(least_));
      pulls_ = 0;
      least_ = SIZE_MAX;
    }
    for (std::size_t i = 0; i < frames; ++i) {
      float v = 0.0f;
      if (!ring_.empty()) {
        v = ring_.front();
        ring_.pop_front();
      }
      out[2 * i] = out[2 * i + 1] = v;
    }
  }
  std::mutex lock_;
  std::deque<float> ring_;
  std::size_t least_ = SIZE_MAX;  // the ring's shallowest depth of the last pulls
  int pulls_ = 0;
  std::unique_ptr<AudioStream> input_, output_;
};

// ---------------------------------------------------------------- analysis

inline Signal decimate6(const Signal& s) {
  Signal d(s.size() / 6);
  for (std::size_t i = 0; i < d.size(); ++i) {
    float sum = 0;
    for (int k = 0; k < 6; ++k) sum += s[i * 6 + k];
    d[i] = sum / 6.0f;
  }
  return d;
}

struct Window {
  std::size_t start = 0;  // in the mouth signal, 48 kHz samples
  double delay_ms = 0;
  bool found = false;
};

constexpr std::size_t WINDOW = RATE / 5;  // 200 ms
constexpr std::size_t MAX_LAG = RATE * 3 / 10;

// Delay of `heard` behind `said` for every 200 ms of speech (100 ms steps),
// by normalised cross-correlation at 8 kHz, refined at 48 kHz.
inline std::vector<Window> delays(const Signal& said, const Signal& heard) {
  Signal a8 = decimate6(said), b8 = decimate6(heard);
  std::vector<Window> out;
  double top = 0;
  for (std::size_t w = 0; w + WINDOW <= said.size(); w += WINDOW / 2) top = std::max(top, rms_of(&said[w], WINDOW));
  const std::size_t w8 = WINDOW / 6, lag8 = MAX_LAG / 6;
  for (std::size_t w = 0; w + WINDOW + MAX_LAG + 12 <= std::min(said.size(), heard.size()); w += WINDOW / 2) {
    Window win;
    win.start = w;
    if (rms_of(&said[w], WINDOW) < top * 0.1) continue;
    std::size_t s8 = w / 6;
    double ea = 0;
    for (std::size_t i = 0; i < w8; ++i) ea += double(a8[s8 + i]) * a8[s8 + i];
    double best = -1;
    std::size_t best_lag = 0;
    for (std::size_t lag = 0; lag < lag8; ++lag) {
      double dot = 0, eb = 0;
      for (std::size_t i = 0; i < w8; ++i) {
        double b = b8[s8 + lag + i];
        dot += a8[s8 + i] * b;
        eb += b * b;
      }
      double c = eb > 0 ? dot / std::sqrt(ea * eb) : 0;
      if (c > best) {
        best = c;
        best_lag = lag;
      }
    }
    if (best < 0.6) {
      out.push_back(win);
      continue;
    }
    double best48 = -1;
    std::size_t lag48 = best_lag * 6;
    for (std::size_t lag = best_lag * 6 > 8 ? best_lag * 6 - 8 : 0; lag <= best_lag * 6 + 8; ++lag) {
      double dot = 0, eb = 0, e2 = 0;
      for (std::size_t i = 0; i < WINDOW; ++i) {
        double b = heard[w + lag + i];
        dot += said[w + i] * b;
        eb += b * b;
        e2 += double(said[w + i]) * said[w + i];
      }
      double c = eb > 0 ? dot / std::sqrt(e2 * eb) : 0;
      if (c > best48) {
        best48 = c;
        lag48 = lag;
      }
    }
    win.delay_ms = double(lag48) * 1000.0 / RATE;
    win.found = true;
    out.push_back(win);
  }
  return out;
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
  return v[i];
}

// The delay of the window nearest to every sample position, in samples.
inline std::vector<std::size_t> delay_map(const std::vector<Window>& windows, std::size_t n, double fallback_ms) {
  std::vector<std::size_t> map(n / TICK + 1, static_cast<std::size_t>(fallback_ms * RATE / 1000.0));
  std::vector<const Window*> found;
  for (const Window& w : windows)
    if (w.found) found.push_back(&w);
  if (found.empty()) return map;
  std::size_t k = 0;
  for (std::size_t b = 0; b < map.size(); ++b) {
    double centre = double(b * TICK);
    while (k + 1 < found.size() && std::fabs(double(found[k + 1]->start + WINDOW / 2) - centre) <=
                                       std::fabs(double(found[k]->start + WINDOW / 2) - centre))
      ++k;
    map[b] = static_cast<std::size_t>(std::lround(found[k]->delay_ms * RATE / 1000.0));
  }
  return map;
}

// The delay of every 5 ms block of speech, found near the delay of its
// 200 ms window: a talk spurt's lead-in is heard later than the rest of it
// until the receive buffer has shrunk back, and a block must be compared
// with where it was really played. Blocks without a clear match keep the
// window's delay, so a block that was never played counts as lost.
inline std::vector<std::size_t> block_delays(const Signal& said, const Signal& heard, std::vector<std::size_t> map) {
  Signal a8 = decimate6(said), b8 = decimate6(heard);
  const std::size_t span = 320;          // 40 ms at 8 kHz
  const long before = 160, after = 640;  // -20 ms .. +80 ms at 8 kHz
  double top = 0;
  for (std::size_t b = 0; b + TICK <= said.size(); b += TICK) top = std::max(top, rms_of(&said[b], TICK));
  std::vector<std::size_t> fine = map;
  for (std::size_t blk = 0; blk < map.size(); ++blk) {
    std::size_t pos = blk * TICK;
    if (pos + TICK > said.size() || rms_of(&said[pos], TICK) < top * 0.0316) continue;
    long centre8 = static_cast<long>(pos / 6) + 20 - static_cast<long>(span / 2);
    if (centre8 < 0 || static_cast<std::size_t>(centre8) + span > a8.size()) continue;
    double ea = 0;
    for (std::size_t i = 0; i < span; ++i) ea += double(a8[centre8 + i]) * a8[centre8 + i];
    long coarse8 = static_cast<long>(map[blk] / 6);
    double best = 0.5;
    long best_lag = -1;
    for (long lag = std::max(0L, coarse8 - before); lag <= coarse8 + after; ++lag) {
      if (static_cast<std::size_t>(centre8 + lag) + span > b8.size()) break;
      double dot = 0, eb = 0;
      for (std::size_t i = 0; i < span; ++i) {
        double b = b8[centre8 + lag + i];
        dot += a8[centre8 + i] * b;
        eb += b * b;
      }
      double c = eb > 0 ? dot / std::sqrt(ea * eb) : 0;
      if (c > best) {
        best = c;
        best_lag = lag;
      }
    }
    if (best_lag >= 0) fine[blk] = static_cast<std::size_t>(best_lag) * 6;
  }
  // A median over 45 ms keeps single odd matches from jumping the alignment,
  // and changes under 1 ms are no changes: every jump is a click to STOI.
  std::vector<std::size_t> smooth = fine;
  for (std::size_t blk = 0; blk < fine.size(); ++blk) {
    std::vector<std::size_t> near;
    for (std::size_t k = blk >= 4 ? blk - 4 : 0; k <= std::min(blk + 4, fine.size() - 1); ++k) near.push_back(fine[k]);
    std::nth_element(near.begin(), near.begin() + near.size() / 2, near.end());
    smooth[blk] = near[near.size() / 2];
    if (blk > 0 && std::max(smooth[blk], smooth[blk - 1]) - std::min(smooth[blk], smooth[blk - 1]) < RATE / 1000)
      smooth[blk] = smooth[blk - 1];
  }
  return smooth;
}

// `heard` brought into step with `said` block by block.
inline Signal aligned(const Signal& heard, const std::vector<std::size_t>& map, std::size_t n) {
  Signal out(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t j = i + map[i / TICK];
    if (j < heard.size()) out[i] = heard[j];
  }
  return out;
}

// Longest run of 5 ms speech blocks that come out more than 20 dB below the
// level the rest of the speech comes out at, in ms.
inline double longest_dropout(const Signal& said, const Signal& heard_aligned, double* at_s = nullptr) {
  std::vector<double> in, ratio;
  double top = 0;
  for (std::size_t b = 0; b + TICK <= said.size(); b += TICK) top = std::max(top, rms_of(&said[b], TICK));
  std::vector<int> active;
  for (std::size_t b = 0; b + TICK <= said.size(); b += TICK) {
    double r = rms_of(&said[b], TICK);
    bool on = r > top * 0.0316;  // within 30 dB of the loudest
    active.push_back(on);
    ratio.push_back(on ? rms_of(&heard_aligned[b], TICK) / r : 0.0);
  }
  std::vector<double> on_ratios;
  for (std::size_t i = 0; i < ratio.size(); ++i)
    if (active[i]) on_ratios.push_back(ratio[i]);
  double gain = percentile(on_ratios, 0.5);
  std::size_t run = 0, longest = 0;
  for (std::size_t i = 0; i < ratio.size(); ++i) {
    if (active[i] && ratio[i] < gain * 0.1) {
      if (++run > longest) {
        longest = run;
        if (at_s) *at_s = double((i + 1 - run) * TICK) / RATE;
      }
    } else {
      run = 0;
    }
  }
  return double(longest * TICK) * 1000.0 / RATE;
}

// ---- STOI

inline Signal to_10k(const Signal& s) {
  constexpr double ratio = 4.8;
  constexpr int half = 48;
  constexpr double fc = 4500.0 / RATE;  // cutoff as a fraction of 48 kHz
  Signal out(static_cast<std::size_t>(double(s.size()) / ratio));
  for (std::size_t n = 0; n < out.size(); ++n) {
    double t = double(n) * ratio;
    long c = static_cast<long>(t);
    double acc = 0;
    for (long k = c - half; k <= c + half; ++k) {
      if (k < 0 || k >= static_cast<long>(s.size())) continue;
      double d = t - double(k);
      double x = 2 * fc * d;
      double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      double w = 0.5 + 0.5 * std::cos(std::numbers::pi * d / (half + 1));
      acc += s[static_cast<std::size_t>(k)] * 2 * fc * sinc * w;
    }
    out[n] = static_cast<float>(acc);
  }
  return out;
}

inline void fft(std::vector<std::complex<double>>& a) {
  std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    double ang = -2 * std::numbers::pi / double(len);
    std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t j = 0; j < len / 2; ++j) {
        auto u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

inline double stoi(const Signal& clean48, const Signal& processed48) {
  constexpr std::size_t N = 256, HOP = 128, NFFT = 512, SEG = 30, BANDS = 15;
  Signal x = to_10k(clean48), y = to_10k(processed48);
  std::size_t n = std::min(x.size(), y.size());
  std::vector<double> win(N);
  for (std::size_t i = 0; i < N; ++i)
    win[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i + 1) / double(N + 1));
  // Drop frames more than 40 dB below the loudest frame of the clean signal.
  std::vector<double> energy;
  for (std::size_t f = 0; f + N <= n; f += HOP) {
    double e = 0;
    for (std::size_t i = 0; i < N; ++i) e += std::pow(x[f + i] * win[i], 2);
    energy.push_back(10 * std::log10(e + 1e-20));
  }
  if (energy.empty()) return 0;
  double top = *std::max_element(energy.begin(), energy.end());
  Signal xs((energy.size() + 1) * HOP + N, 0.0f), ys = xs;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < energy.size(); ++k) {
    if (energy[k] < top - 40) continue;
    for (std::size_t i = 0; i < N; ++i) {
      xs[kept * HOP + i] += static_cast<float>(x[k * HOP + i] * win[i]);
      ys[kept * HOP + i] += static_cast<float>(y[k * HOP + i] * win[i]);
    }
    ++kept;
  }
  xs.resize(kept * HOP + N);
  ys.resize(kept * HOP + N);
  // Third-octave band envelopes.
  std::vector<std::pair<std::size_t, std::size_t>> bands;
  for (std::size_t b = 0; b < BANDS; ++b) {
    double cf = 150.0 * std::pow(2.0, double(b) / 3.0);
    auto bin = [](double f) { return static_cast<std::size_t>(std::lround(f * NFFT / 10000.0)); };
    bands.push_back({bin(cf * std::pow(2.0, -1.0 / 6)), bin(cf * std::pow(2.0, 1.0 / 6))});
  }
  auto envelopes = [&](const Signal& s) {
    std::vector<std::array<double, BANDS>> env;
    for (std::size_t f = 0; f + N <= s.size(); f += HOP) {
      std::vector<std::complex<double>> a(NFFT);
      for (std::size_t i = 0; i < N; ++i) a[i] = s[f + i] * win[i];
      fft(a);
      std::array<double, BANDS> e{};
      for (std::size_t b = 0; b < BANDS; ++b) {
        double sum = 0;
        for (std::size_t k = bands[b].first; k < bands[b].second && k <= NFFT / 2; ++k) sum += std::norm(a[k]);
        e[b] = std::sqrt(sum);
      }
      env.push_back(e);
    }
    return env;
  };
  auto X = envelopes(xs), Y = envelopes(ys);
  const double clip = 1.0 + std::pow(10.0, 15.0 / 20.0);
  double total = 0;
  std::size_t count = 0;
  for (std::size_t m = SEG; m <= X.size(); ++m) {
    for (std::size_t b = 0; b < BANDS; ++b) {
      double nx = 0, ny = 0;
      for (std::size_t k = m - SEG; k < m; ++k) {
        nx += X[k][b] * X[k][b];
        ny += Y[k][b] * Y[k][b];
      }
      double alpha = ny > 0 ? std::sqrt(nx / ny) : 0;
      std::array<double, SEG> xv, yv;
      double mx = 0, my = 0;
      for (std::size_t k = 0; k < SEG; ++k) {
        xv[k] = X[m - SEG + k][b];
        yv[k] = std::min(alpha * Y[m - SEG + k][b], xv[k] * clip);
        mx += xv[k];
        my += yv[k];
      }
      mx /= SEG;
      my /= SEG;
      double dot = 0, ex = 0, ey = 0;
      for (std::size_t k = 0; k < SEG; ++k) {
        dot += (xv[k] - mx) * (yv[k] - my);
        ex += (xv[k] - mx) * (xv[k] - mx);
        ey += (yv[k] - my) * (yv[k] - my);
      }
      total += ex > 0 && ey > 0 ? dot / std::sqrt(ex * ey) : 0;
      ++count;
    }
  }
  return count ? total / double(count) : 0;
}

// ---------------------------------------------------------------- the call

// A 20 ms frame and the encoder's 6.5 ms look-ahead.
constexpr double OPUS_DELAY_MS = 26.5;
// The receive buffer's target depth with the default settings: two frames.
constexpr double RECEIVE_TARGET_MS = 40.0;
// The audio processing library's own delay: the echo canceller's and the
// noise suppressor's outputs lag their inputs.
constexpr double LIBRARY_DELAY_MS = double(ECHO_CANCELLER_DELAY + NOISE_SUPPRESSOR_DELAY) * 1000.0 / RATE;

struct Aims {
  static constexpr double DELAY_OVER_STAGES_MS = 5.0;
  static constexpr double SPREAD_MS = 10.0;
  static constexpr double DROPOUT_MS = 20.0;
  static constexpr double ECHO_LOSS_DB = 20.0;
  static constexpr double STOI_CLEAN = 0.97;
};

struct Figures {
  double delay_median = NAN, delay_p10 = NAN, delay_p90 = NAN;
  double gate_off_median = NAN;  // the same call with the gate always open
  double setup_median = NAN;     // the devices and pipes alone, no client
  std::size_t delay_windows = 0, delay_found = 0;
  double longest_dropout_ms = NAN, noisy_dropout_ms = NAN, dropout_at_s = NAN;
  double noise_in_db = NAN, noise_raise_db = NAN, noise_climb_db = NAN;
  std::vector<double> echo_loss_db;  // per second of Alice's speech
  double worst_echo_loss_db = NAN;
  // The same with Boris's gate always open: what the echo canceller leaves.
  std::vector<double> open_echo_loss_db;
  double worst_open_echo_loss_db = NAN;
  double stoi_clean = NAN, stoi_noisy = NAN;
  double snr_clean_db = NAN;  // clean speech against what came out of it
  std::size_t missing_samples = 0, late_steps = 0;
  std::string error;
};

inline void print(const Figures& f) {
  std::printf("mouth-to-ear: median %.1f ms, p10 %.1f ms, p90 %.1f ms (%zu of %zu windows); gate always open %.1f ms\n",
              f.delay_median, f.delay_p10, f.delay_p90, f.delay_found, f.delay_windows, f.gate_off_median);
  std::printf(
      "the devices and pipes alone %.1f ms; over them and Opus's %.1f ms of framing and look-ahead the client "
      "adds %.1f ms\n",
      f.setup_median, OPUS_DELAY_MS, f.delay_median - f.setup_median - OPUS_DELAY_MS);
  std::printf("longest dropout in speech: clean %.0f ms (at %.2f s), noisy %.0f ms\n", f.longest_dropout_ms,
              f.dropout_at_s, f.noisy_dropout_ms);
  std::printf("noise alone at %.1f dBFS: at most %+.1f dB through the chain, %+.1f dB climb over the noise\n",
              f.noise_in_db, f.noise_raise_db, f.noise_climb_db);
  std::printf("echo return loss per second:");
  for (double e : f.echo_loss_db) std::printf(" %.1f", e);
  std::printf(" dB (worst %.1f dB)\n", f.worst_echo_loss_db);
  std::printf("the same with his gate always open:");
  for (double e : f.open_echo_loss_db) std::printf(" %.1f", e);
  std::printf(" dB (worst %.1f dB)\n", f.worst_open_echo_loss_db);
  std::printf("STOI: clean %.3f, noisy %.3f; clean speech against what came out of it: %.1f dB\n", f.stoi_clean,
              f.stoi_noisy, f.snr_clean_db);
  std::printf("device underruns %zu samples, pacing steps late %zu\n", f.missing_samples, f.late_steps);
  std::fflush(stdout);
}

// The sum of the fixed stages the median delay is held to.
inline double stages_ms(const Figures& f) {
  return f.setup_median + OPUS_DELAY_MS + RECEIVE_TARGET_MS + LIBRARY_DELAY_MS;
}

// Each figure against its aim, one line each.
inline void print_aims(const Figures& f) {
  auto line = [](const char* what, double value, const char* unit, const char* rule, double aim, bool met) {
    std::printf("  %-34s %8.3f %-3s aim %s %.3f  %s\n", what, value, unit, rule, aim, met ? "met" : "MISSED");
  };
  double stages = stages_ms(f);
  std::printf("aims (fixed stages: devices and pipes %.1f + Opus %.1f + receive buffer %.1f + library %.1f = %.1f ms):\n",
              f.setup_median, OPUS_DELAY_MS, RECEIVE_TARGET_MS, LIBRARY_DELAY_MS, stages);
  line("median mouth-to-ear", f.delay_median, "ms", "<=", stages + Aims::DELAY_OVER_STAGES_MS,
       f.delay_median <= stages + Aims::DELAY_OVER_STAGES_MS);
  double spread = f.delay_p90 - f.delay_p10;
  line("p10 to p90", spread, "ms", "<=", Aims::SPREAD_MS, spread <= Aims::SPREAD_MS);
  line("longest dropout (clean)", f.longest_dropout_ms, "ms", "<=", Aims::DROPOUT_MS,
       f.longest_dropout_ms <= Aims::DROPOUT_MS);
  line("longest dropout (noisy)", f.noisy_dropout_ms, "ms", "<=", Aims::DROPOUT_MS,
       f.noisy_dropout_ms <= Aims::DROPOUT_MS);
  line("worst second's echo return loss", f.worst_echo_loss_db, "dB", ">=", Aims::ECHO_LOSS_DB,
       f.worst_echo_loss_db >= Aims::ECHO_LOSS_DB);
  line("the same, his gate always open", f.worst_open_echo_loss_db, "dB", ">=", Aims::ECHO_LOSS_DB,
       f.worst_open_echo_loss_db >= Aims::ECHO_LOSS_DB);
  line("STOI clean", f.stoi_clean, "", ">=", Aims::STOI_CLEAN, f.stoi_clean >= Aims::STOI_CLEAN);
  std::fflush(stdout);
}

// Clean speech against the aligned output brought to it by the one gain that
// fits best: what is left is everything the chain changed.
inline double signal_to_difference_db(const Signal& said, const Signal& out) {
  std::size_t n = std::min(said.size(), out.size());
  double so = 0, oo = 0, ss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    so += double(said[i]) * out[i];
    oo += double(out[i]) * out[i];
    ss += double(said[i]) * said[i];
  }
  if (oo <= 0 || ss <= 0) return NAN;
  double g = so / oo, err = 0;
  for (std::size_t i = 0; i < n; ++i) err += std::pow(said[i] - g * out[i], 2);
  return err > 0 ? 10 * std::log10(ss / err) : 99.0;
}

constexpr float ECHO_GAIN = 0.316f;            // -10 dB
constexpr std::size_t ECHO_DELAY = RATE / 20;  // 50 ms
constexpr float NOISE_RMS = 0.0141f;           // -37 dBFS
constexpr double NOISE_ONLY_S = 3.0;

// Runs the whole measurement; `dir` is an empty folder for pipes and speech.
inline Figures measure_call(SessionConfig config, const std::filesystem::path& dir) {
  // The real client's ping and silence times: the tests' quick ones would
  // take a busy second for a dead connection and leave the voice room.
  config.timing = SessionTiming{};
  Figures f;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  Signal speech;
  if (!make_speech(dir, speech, f.error)) return f;
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIODELAY", "0", 1);  // the pipes pace the driver
  PacedDevices devices(dir);
  if (!devices.ready()) {
    f.error = "cannot open the pipes";
    return f;
  }
  Person alice(config, "alice", "alice-pass-1"), boris(config, "boris", "boris-pass-2");
  if (!alice.joined || !boris.joined) {
    f.error = "the clients did not join the voice room";
    return f;
  }
  auto start_both = [&] {
    devices.select(0);
    if (!alice.start(f.error)) return false;
    devices.select(1);
    return boris.start(f.error);
  };
  auto take = [&](Signal alice_mouth, float echo) {
    std::size_t tail = RATE / 2;
    alice_mouth.insert(alice_mouth.end(), tail, 0.0f);
    devices.begin(std::move(alice_mouth), Signal{}, echo, ECHO_DELAY);
    bool ok = devices.wait_for_take(std::chrono::seconds(120));
    f.missing_samples += devices.line(0).missing_ear + devices.line(1).missing_ear;
    return ok;
  };

  // The devices alone, for the share of the delay that is the set-up's.
  {
    Wire wire;
    devices.select(0);
    ::setenv("SDL_DISKAUDIOFILE", devices.line(1).ear_path.c_str(), 1);
    if (!wire.start(f.error)) return f;
    Signal part(speech.begin(),
                speech.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(speech.size(), 8 * RATE)));
    if (!take(part, 0.0f)) {
      f.error = "the wire take did not finish";
      return f;
    }
    wire.stop();
    std::vector<double> d;
    for (const Window& w : delays(devices.line(0).said, devices.line(1).heard))
      if (w.found) d.push_back(w.delay_ms);
    f.setup_median = percentile(d, 0.5);
    f.missing_samples = 0;  // the wire plays silence until it has settled
  }

  // The same path with the gate open all the time: its delay is what the
  // set-up, the codec and the buffer add, the floor for the rest.
  alice.settings = {{"gate", 0}};
  if (!start_both()) return f;
  if (!take(speech, 0.0f)) {
    f.error = "the reference take did not finish";
    return f;
  }
  {
    std::vector<double> d;
    for (const Window& w : delays(devices.line(0).said, devices.line(1).heard))
      if (w.found) d.push_back(w.delay_ms);
    f.gate_off_median = percentile(d, 0.5);
  }
  alice.stop();
  boris.stop();
  alice.settings = nlohmann::json::object();

  // Clean speech from the first moment of the call, with Boris's echo.
  if (!start_both()) return f;
  if (!take(speech, ECHO_GAIN)) {
    f.error = "the clean take did not finish";
    return f;
  }
  Signal said = devices.line(0).said, heard = devices.line(1).heard, echo_back = devices.line(0).heard;

  alice.stop();
  boris.stop();

  auto windows = delays(said, heard);
  std::vector<double> d;
  for (const Window& w : windows)
    if (w.found) d.push_back(w.delay_ms);
  f.delay_windows = windows.size();
  f.delay_found = d.size();
  f.delay_median = percentile(d, 0.5);
  f.delay_p10 = percentile(d, 0.1);
  f.delay_p90 = percentile(d, 0.9);
  auto map =
      block_delays(said, heard, delay_map(windows, said.size(), std::isnan(f.delay_median) ? 0 : f.delay_median));
  Signal clean_out = aligned(heard, map, said.size());
  f.longest_dropout_ms = longest_dropout(said, clean_out, &f.dropout_at_s);
  f.stoi_clean = stoi(said, clean_out);
  f.snr_clean_db = signal_to_difference_db(said, clean_out);

  // Echo return loss at Alice's ear, per second in which she speaks: her
  // voice goes to Boris, into his microphone, and back.
  double round_trip_ms = std::isnan(f.delay_median) ? 150.0 : 2 * f.delay_median + 50.0;
  auto echo_losses = [&](const Signal& said_here, const Signal& back, std::vector<double>& losses) {
    std::size_t rt = static_cast<std::size_t>(round_trip_ms * RATE / 1000.0);
    double worst = INFINITY;
    for (std::size_t s = 0; (s + 1) * RATE + rt <= back.size() && (s + 1) * RATE <= said_here.size(); ++s) {
      double m = rms_of(&said_here[s * RATE], RATE);
      if (m < 0.003) continue;  // a second without speech
      double e = rms_of(&back[s * RATE + rt], RATE);
      double loss = std::min(99.0, db(m) - db(e));
      losses.push_back(loss);
      worst = std::min(worst, loss);
    }
    return worst;
  };
  f.worst_echo_loss_db = echo_losses(said, echo_back, f.echo_loss_db);

  // The first ten seconds again from a fresh call, Boris's gate always open:
  // his echo canceller alone stands between Alice and her own voice.
  boris.settings = {{"gate", 0}};
  if (!start_both()) return f;
  Signal first_part(speech.begin(),
                    speech.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(speech.size(), 10 * RATE)));
  if (!take(first_part, ECHO_GAIN)) {
    f.error = "the open echo take did not finish";
    return f;
  }
  f.worst_open_echo_loss_db = echo_losses(devices.line(0).said, devices.line(0).heard, f.open_echo_loss_db);
  alice.stop();
  boris.stop();
  boris.settings = nlohmann::json::object();

  // Noise alone, then the same speech in that noise at 10 dB SNR.
  double speech_rms = active_rms(speech);
  Signal noisy(static_cast<std::size_t>(NOISE_ONLY_S * RATE), 0.0f);
  noisy.insert(noisy.end(), speech.begin(), speech.end());
  float noise_rms = static_cast<float>(speech_rms / std::sqrt(10.0));
  Signal noise = pink_noise(noisy.size(), noise_rms, 11);
  std::size_t noise_only = static_cast<std::size_t>(NOISE_ONLY_S * RATE);
  // The noise before the words sits at -37 dBFS, a quiet room heard through a desk microphone.
  for (std::size_t i = 0; i < noise_only; ++i) noise[i] *= NOISE_RMS / noise_rms;
  for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] += noise[i];
  if (!start_both()) return f;
  if (!take(noisy, 0.0f)) {
    f.error = "the noisy take did not finish";
    return f;
  }
  Signal said_n = devices.line(0).said, heard_n = devices.line(1).heard;

  alice.stop();
  boris.stop();
  f.late_steps = devices.late_steps();

  std::size_t lag = static_cast<std::size_t>((std::isnan(f.delay_median) ? 80.0 : f.delay_median) * RATE / 1000.0);
  f.noise_in_db = db(rms_of(&said_n[RATE / 2], noise_only - RATE / 2));
  double raise = -INFINITY, first = NAN, last = NAN;
  for (std::size_t w = RATE / 2; w + RATE / 2 <= noise_only; w += RATE / 2) {
    double in = db(rms_of(&said_n[w], RATE / 2));
    double out = db(rms_of(&heard_n[w + lag], RATE / 2));
    raise = std::max(raise, out - in);
    if (out > -90) {
      if (std::isnan(first)) first = out;
      last = out;
    }
  }
  f.noise_raise_db = raise;
  f.noise_climb_db = std::isnan(first) ? 0.0 : last - first;

  // Speech in noise: the clean speech is the reference.
  Signal speech_part(speech.begin(), speech.end());
  Signal heard_part(heard_n.begin() + static_cast<std::ptrdiff_t>(std::min(noise_only, heard_n.size())), heard_n.end());
  auto windows_n = delays(speech_part, heard_part);
  auto map_n = block_delays(speech_part, heard_part,
                            delay_map(windows_n, speech_part.size(), std::isnan(f.delay_median) ? 0 : f.delay_median));
  Signal noisy_out = aligned(heard_part, map_n, speech_part.size());
  f.noisy_dropout_ms = longest_dropout(speech_part, noisy_out);
  f.stoi_noisy = stoi(speech_part, noisy_out);
  return f;
}

}  // namespace call_quality
