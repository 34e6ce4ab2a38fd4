// Application sound through PulseAudio (or PipeWire's PulseAudio server):
// one record stream per matching sink input, tied to it with
// pa_stream_set_monitor_stream on its sink's monitor, so only that program's
// sound is heard and never the sink's whole mix. Sink inputs are followed
// with a subscription. All PulseAudio calls run on its threaded main loop.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "platform/app_audio.h"

namespace {
// 960 frames of two 4-byte floats, 7680 bytes; at 48 kHz that is 20 ms.
constexpr std::size_t FRAGMENT_BYTES = 960 * 2 * sizeof(float);  // 20 ms
constexpr std::size_t MAX_BUFFERED_FRAMES = APP_AUDIO_RATE;      // a reader a second late loses the oldest
// Bounds the walk up the parents, since each step reads /proc anew while processes come and go.
constexpr int MAX_TREE_DEPTH = 128;
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(3);

// Reads the parent's id from /proc; nothing when the process is gone or the line has another
// shape. Searching for the last parenthesis copes with odd names: "42 (a) b) S 7" leaves " S 7",
// so the parent is 7.
std::optional<std::uint32_t> parent_of(std::uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // "pid (name) state ppid ...": the name may hold spaces and parentheses.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  unsigned long ppid = 0;
  char state = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %lu", &state, &ppid) != 2) return std::nullopt;
  return std::uint32_t(ppid);
}

// Mixes the recordings of several streams into one: each stream writes at
// its own position; a stream that falls behind the reader continues at the
// reader's position.
class Mixer {
 public:
  // Positions are absolute frame counts and the buffer's first frame is number read_. With read_
  // at 1000, a stream standing at 1480 that brings 480 frames ends at 1960: the buffer grows to
  // 960 frames and the samples are added from float 960 on. A new stream starts at read_, on top
  // of what others have already written there.
  void add(std::uint32_t stream, const float* samples, std::size_t frames) {
    std::lock_guard held(lock_);
    auto [it, fresh] = positions_.try_emplace(stream, read_);
    std::uint64_t start = std::max(it->second, read_);
    const std::uint64_t end = start + frames;
    if ((end - read_) * APP_AUDIO_CHANNELS > buffer_.size()) buffer_.resize((end - read_) * APP_AUDIO_CHANNELS, 0.0f);
    const std::size_t at = std::size_t(start - read_) * APP_AUDIO_CHANNELS;
    for (std::size_t i = 0; i < frames * APP_AUDIO_CHANNELS; ++i) buffer_[at + i] += samples[i];
    it->second = end;
    written_ = std::max(written_, end);
    // Past one second the oldest frames go, for all streams at once: with read_ at 0 and written_
    // at 50000, 2000 frames are dropped and read_ becomes 2000. Streams left behind by this are
    // moved up at their next add.
    if (written_ - read_ > MAX_BUFFERED_FRAMES) {
      const std::uint64_t drop = written_ - read_ - MAX_BUFFERED_FRAMES;
      buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(drop * APP_AUDIO_CHANNELS));
      read_ += drop;
    }
    ready_.notify_all();
  }
  // Only the position goes; sound already mixed in stays for the reader.
  void forget(std::uint32_t stream) {
    std::lock_guard held(lock_);
    positions_.erase(stream);
  }
  // The first failure is kept and is final: every later read reports it, even if sound is still
  // buffered.
  void fail(std::string text) {
    std::lock_guard held(lock_);
    if (!failure_) failure_ = std::move(text);
    ready_.notify_all();
  }
  // Returns true with nothing appended when the wait runs out in silence. It takes frames up to
  // the furthest stream's end without waiting for slower ones.
  bool read(std::vector<float>& out, std::size_t max_frames, std::chrono::milliseconds wait, std::string& error) {
    std::unique_lock held(lock_);
    ready_.wait_for(held, wait, [&] { return failure_ || written_ > read_; });
    if (failure_) {
      error = *failure_;
      return false;
    }
    const std::size_t frames = std::size_t(std::min<std::uint64_t>(written_ - read_, max_frames));
    out.insert(out.end(), buffer_.begin(), buffer_.begin() + std::ptrdiff_t(frames * APP_AUDIO_CHANNELS));
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(frames * APP_AUDIO_CHANNELS));
    read_ += frames;
    return true;
  }

 private:
  // Guards everything below: the PulseAudio thread adds while the reader takes.
  std::mutex lock_;
  std::condition_variable ready_;
  // Holds exactly (written_ - read_) * 2 floats whenever the lock is free.
  std::deque<float> buffer_;  // frames from read_ on
  std::uint64_t read_ = 0, written_ = 0;
  std::map<std::uint32_t, std::uint64_t> positions_;
  std::optional<std::string> failure_;
};

class PulseAppAudio final : public AppAudioCapture {
 public:
  explicit PulseAppAudio(const AppAudioTarget& target) : target_(target) {}
  // Also cleans up after a connect that failed halfway, so each handle may be null. Callbacks are
  // removed under the loop's lock before anything is disconnected, so none can reach a dying
  // object. The lock must be released before the stop, which waits for the loop's thread and would
  // otherwise deadlock.
  ~PulseAppAudio() override {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    for (auto& [index, stream] : streams_) drop_stream(stream);
    streams_.clear();
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  // Waits until the context is ready, then only starts the queries: recordings appear later, from
  // callbacks. The error paths release the lock but leave the loop and context to the destructor.
  bool connect(std::string& error) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
      error = "PulseAudio: не удалось запустить цикл";
      return false;
    }
    pa_threaded_mainloop_lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Kestrune");
    if (!context_) {
      pa_threaded_mainloop_unlock(loop_);
      error = "PulseAudio: нет контекста";
      return false;
    }
    pa_context_set_state_callback(context_, &PulseAppAudio::on_context_state, this);
    // NOAUTOSPAWN: fail when no server is running instead of starting one.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
      pa_threaded_mainloop_unlock(loop_);
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + CONNECT_TIMEOUT;
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() > deadline) {
        error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
        pa_threaded_mainloop_unlock(loop_);
        return false;
      }
      // The state callback wakes this wait at every change of state.
      pa_threaded_mainloop_wait(loop_);
    }
    // Subscribing comes before listing, so a stream that starts in between is still reported. One
    // seen twice does no harm, as on_sink_input skips what is already recorded. The unref gives up
    // only our handle; the request itself goes on.
    pa_context_set_subscribe_callback(context_, &PulseAppAudio::on_event, this);
    pa_operation_unref(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
    pa_operation_unref(pa_context_get_sink_input_info_list(context_, &PulseAppAudio::on_sink_input, this));
    pa_threaded_mainloop_unlock(loop_);
    return true;
  }

  // Touches the mixer alone and never takes the loop's lock, so a waiting reader does not hold up
  // the callbacks.
  bool read(std::vector<float>& samples, std::size_t max_frames, std::chrono::milliseconds wait,
            std::string& error) override {
    return mixer_.read(samples, max_frames, wait, error);
  }

 private:
  // An entry exists before its stream does: on_sink_input notes the sink, and on_sink fills in the
  // stream once the sink's details arrive.
  struct Tracked {
    pa_stream* stream = nullptr;
    std::uint32_t sink = PA_INVALID_INDEX;
    // New for every recording, so one reopened on another sink starts afresh in the mixer.
    // Counting begins at 1; on_read takes 0 for "not found".
    std::uint32_t key = 0;  // the mixer's name for this recording
  };
  // Carries the input's index, not a pointer to its entry, because the entry may be erased before
  // the reply arrives.
  struct Pending {
    PulseAppAudio* self;
    std::uint32_t input;
  };

  // A stream that names no process is left out when one tree is wanted and let in when one process
  // is excluded. Exclusion compares that single id and does not look at its children.
  bool wanted(const pa_sink_input_info& info) const {
    const char* text = info.proplist ? pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    unsigned long pid = 0;
    const bool has_pid = text && std::sscanf(text, "%lu", &pid) == 1 && pid > 0;
    if (target_.include) return has_pid && in_process_tree(std::uint32_t(pid), target_.process_id);
    return !has_pid || std::uint32_t(pid) != target_.process_id;
  }

  // Call on the loop's thread or with its lock held. A second call does nothing. The map entry
  // stays, so the caller erases or reuses it.
  void drop_stream(Tracked& t) {
    if (!t.stream) return;
    pa_stream_set_read_callback(t.stream, nullptr, nullptr);
    pa_stream_set_state_callback(t.stream, nullptr, nullptr);
    pa_stream_disconnect(t.stream);
    pa_stream_unref(t.stream);
    t.stream = nullptr;
    mixer_.forget(t.key);
  }

  static void on_context_state(pa_context* c, void* user) {
    auto* self = static_cast<PulseAppAudio*>(user);
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
      self->mixer_.fail("PulseAudio: соединение потеряно");
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  // New and changed inputs take the same path, a query answered in on_sink_input. A removed one
  // can no longer be queried, so it is dropped here.
  static void on_event(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* user) {
    auto* self = static_cast<PulseAppAudio*>(user);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
      auto it = self->streams_.find(index);
      if (it != self->streams_.end()) {
        self->drop_stream(it->second);
        self->streams_.erase(it);
      }
      return;
    }
    pa_operation_unref(pa_context_get_sink_input_info(c, index, &PulseAppAudio::on_sink_input, self));
  }

  // Serves the full list and the single queries alike; PulseAudio calls it once per input, then
  // once more with eol set. An input that no longer matches, say because its properties changed,
  // loses its recording here.
  static void on_sink_input(pa_context* c, const pa_sink_input_info* info, int eol, void* user) {
    auto* self = static_cast<PulseAppAudio*>(user);
    if (eol || !info) return;
    auto it = self->streams_.find(info->index);
    if (!self->wanted(*info)) {
      if (it != self->streams_.end()) {
        self->drop_stream(it->second);
        self->streams_.erase(it);
      }
      return;
    }
    // Already recorded on the sink it plays to; a move to another sink starts over.
    if (it != self->streams_.end() && it->second.sink == info->sink && it->second.stream) return;
    if (it != self->streams_.end()) self->drop_stream(it->second);
    // Noting the sink now lets on_sink recognise a late reply: if the input moves from sink 1 to
    // sink 2 before the answer about 1 arrives, that answer is ignored.
    self->streams_[info->index].sink = info->sink;
    auto* pending = new Pending{self, info->index};
    pa_operation_unref(pa_context_get_sink_info_by_index(c, info->sink, &PulseAppAudio::on_sink, pending));
  }

  // Called with the sink's details and then with eol, so the request is freed only at eol; freeing
  // it earlier would leave the second call with a dangling pointer.
  static void on_sink(pa_context* c, const pa_sink_info* info, int eol, void* user) {
    auto* pending = static_cast<Pending*>(user);
    if (eol) {
      delete pending;
      return;
    }
    PulseAppAudio* self = pending->self;
    auto it = self->streams_.find(pending->input);
    // The input may have ended, moved or been given a stream by an earlier reply while this one
    // was under way.
    if (!info || it == self->streams_.end() || it->second.stream || it->second.sink != info->index) return;
    // The server converts to this format whatever the sink runs at, so the mixer can add samples
    // directly.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, APP_AUDIO_RATE, APP_AUDIO_CHANNELS};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_stream* stream = pa_stream_new(c, "Показ экрана", &spec, &map);
    if (!stream) return;
    Tracked& t = it->second;
    t.stream = stream;
    t.key = ++self->next_key_;
    // Has to come before the connect; it narrows the monitor to this one input.
    pa_stream_set_monitor_stream(stream, pending->input);
    pa_stream_set_read_callback(stream, &PulseAppAudio::on_read, self);
    pa_buffer_attr attr{};
    // All bits set leaves the maximum length to the server.
    attr.maxlength = std::uint32_t(-1);
    attr.fragsize = FRAGMENT_BYTES;
    const std::string source = std::to_string(info->monitor_source);
    // DONT_MOVE ties the recording to this monitor; on_sink_input opens a new one when the program
    // changes sinks. After a failure the entry stays without a stream, so the input's next change
    // event tries again.
    if (pa_stream_connect_record(stream, source.c_str(), &attr,
                                 pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY)) < 0)
      self->drop_stream(t);
  }

  static void on_read(pa_stream* stream, std::size_t, void* user) {
    auto* self = static_cast<PulseAppAudio*>(user);
    std::uint32_t key = 0;
    for (auto& [index, t] : self->streams_)
      if (t.stream == stream) key = t.key;
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
      if (pa_stream_peek(stream, &data, &bytes) < 0) return;
      // No bytes means the queue is empty and there is nothing to drop. A hole has a size but no
      // data and must be dropped like any fragment.
      if (bytes == 0) return;
      // A hole (no data) is skipped: the mix has nothing to add there.
      if (data && key) {
        const std::size_t frames = bytes / (sizeof(float) * APP_AUDIO_CHANNELS);
        self->mixer_.add(key, static_cast<const float*>(data), frames);
      }
      pa_stream_drop(stream);
    }
  }

  AppAudioTarget target_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  // Used only on the loop's thread or under its lock, hence no mutex of its own.
  std::map<std::uint32_t, Tracked> streams_;  // by sink input
  std::uint32_t next_key_ = 0;
  Mixer mixer_;
};
}  // namespace

std::uint32_t own_process_id() { return std::uint32_t(getpid()); }

// Climbs from the process to its parents: with 30 started by 20 and 20 by 10, asking for root 10
// succeeds on the third turn. A process that vanishes on the way gives false. The loop stops at
// process 1, so the last comparison is what lets 1 itself be the root.
bool in_process_tree(std::uint32_t pid, std::uint32_t root) {
  if (root == 0) return false;
  for (int depth = 0; depth < MAX_TREE_DEPTH && pid > 1; ++depth) {
    if (pid == root) return true;
    auto parent = parent_of(pid);
    if (!parent) return false;
    pid = *parent;
  }
  return pid == root;
}

std::unique_ptr<AppAudioCapture> open_app_audio_capture(const AppAudioTarget& target, std::string& error) {
  auto capture = std::make_unique<PulseAppAudio>(target);
  if (!capture->connect(error)) return nullptr;
  return capture;
}
