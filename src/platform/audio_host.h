// Audio devices: enumerate capture and playback devices, read their default
// stream configuration and open streams that call back on the device's own
// thread. The real host is SDL2's audio; the fake host lets tests drive the
// callbacks in deterministic time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum class AudioDirection { capture, playback };

// Only the first three are served by the voice engine; anything else the
// device offers is reported as `other`.
enum class AudioSampleFormat { f32, s16, u16, other };

struct AudioStreamConfig {
  int sample_rate = 48000;
  int channels = 1;
  AudioSampleFormat format = AudioSampleFormat::f32;
};

struct AudioDevice {
  AudioDirection direction = AudioDirection::playback;
  std::optional<std::string> name;  // absent when the host cannot read it
  bool is_default = false;          // the system's default of its direction
  int index = -1;                   // host-specific
};

// Interleaved samples in the stream's format; `frames` whole device frames.
using AudioDataCallback = std::function<void(void* data, std::size_t frames)>;
using AudioErrorCallback = std::function<void(const std::string& error)>;

// A stream runs from play() until the object is destroyed.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // "" when the stream plays, otherwise the host's error text.
  virtual std::string play() = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // False with `error` set when the host cannot list its devices.
  virtual bool list_devices(AudioDirection direction, std::vector<AudioDevice>& out, std::string& error) = 0;
  virtual std::optional<AudioDevice> default_device(AudioDirection direction) = 0;
  virtual bool default_config(const AudioDevice& device, AudioStreamConfig& out, std::string& error) = 0;
  virtual std::unique_ptr<AudioStream> open_stream(const AudioDevice& device, const AudioStreamConfig& config,
                                                   AudioDataCallback on_data, AudioErrorCallback on_error,
                                                   std::string& error) = 0;
};

// The client's host: SDL2 audio. Lives for the whole program.
AudioHost& system_audio_host();
// SDL reports a vanished device as an event of its event loop; the shell
// passes those on so the stream's error callback runs.
void report_audio_device_removed(std::uint32_t sdl_device_id);

// ---- Deterministic host for tests ----

struct FakeAudioDeviceSpec {
  AudioDirection direction = AudioDirection::playback;
  std::optional<std::string> name;
  AudioStreamConfig config;
  bool is_default = false;
};

class FakeAudioHost : public AudioHost {
 public:
  struct Stream {
    AudioDevice device;
    AudioStreamConfig config;
    AudioDataCallback on_data;
    AudioErrorCallback on_error;
    bool playing = false;
    bool closed = false;
  };

  void add_device(FakeAudioDeviceSpec spec);
  void clear_devices();
  std::string list_error;  // when set, listing devices fails with it
  std::string play_error;  // when set, play() fails with it
  std::string open_error;  // when set, open_stream fails with it

  // The newest open stream of a direction, or null.
  std::shared_ptr<Stream> stream(AudioDirection direction);
  std::size_t open_streams() const;

  // Drive a stream: a capture callback reads `frames` interleaved frames
  // from `data`, a playback callback fills them.
  static void feed(Stream& s, void* data, std::size_t frames) {
    if (!s.closed && s.on_data) s.on_data(data, frames);
  }
  static void fail(Stream& s, const std::string& error) {
    if (!s.closed && s.on_error) s.on_error(error);
  }

  bool list_devices(AudioDirection direction, std::vector<AudioDevice>& out, std::string& error) override;
  std::optional<AudioDevice> default_device(AudioDirection direction) override;
  bool default_config(const AudioDevice& device, AudioStreamConfig& out, std::string& error) override;
  std::unique_ptr<AudioStream> open_stream(const AudioDevice& device, const AudioStreamConfig& config,
                                           AudioDataCallback on_data, AudioErrorCallback on_error,
                                           std::string& error) override;

 private:
  mutable std::mutex lock_;
  std::vector<FakeAudioDeviceSpec> devices_;
  std::vector<std::weak_ptr<Stream>> streams_;
};
