// SDL2 audio as the device layer. SDL opens a device by name (null for the
// system default) and calls back on its own thread; a vanished device shows
// up as an event of the shell's SDL loop, which hands it to
// report_audio_device_removed.
#include <SDL.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/audio_host.h"

namespace {

AudioSampleFormat from_sdl(SDL_AudioFormat f) {
  switch (f) {
    case AUDIO_F32SYS:
      return AudioSampleFormat::f32;
    case AUDIO_S16SYS:
      return AudioSampleFormat::s16;
    case AUDIO_U16SYS:
      return AudioSampleFormat::u16;
    default:
      return AudioSampleFormat::other;
  }
}

SDL_AudioFormat to_sdl(AudioSampleFormat f) {
  switch (f) {
    case AudioSampleFormat::s16:
      return AUDIO_S16SYS;
    case AudioSampleFormat::u16:
      return AUDIO_U16SYS;
    default:
      return AUDIO_F32SYS;
  }
}

std::size_t bytes_per_sample(AudioSampleFormat f) { return f == AudioSampleFormat::f32 ? 4 : 2; }

std::mutex registry_lock;
std::map<SDL_AudioDeviceID, AudioErrorCallback>& error_callbacks() {
  static std::map<SDL_AudioDeviceID, AudioErrorCallback> map;
  return map;
}

bool ensure_audio(std::string& error) {
  if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

struct CallbackBox {
  AudioDataCallback on_data;
  std::size_t frame_bytes = 1;
};

void sdl_callback(void* userdata, Uint8* stream, int len) {
  auto* box = static_cast<CallbackBox*>(userdata);
  std::size_t frames = static_cast<std::size_t>(len) / box->frame_bytes;
  box->on_data(stream, frames);
}

class SdlStream : public AudioStream {
 public:
  SdlStream(SDL_AudioDeviceID id, std::unique_ptr<CallbackBox> box) : id_(id), box_(std::move(box)) {}
  ~SdlStream() override {
    SDL_CloseAudioDevice(id_);  // waits for a running callback
    std::lock_guard held(registry_lock);
    error_callbacks().erase(id_);
  }
  std::string play() override {
    SDL_PauseAudioDevice(id_, 0);
    return {};
  }

 private:
  SDL_AudioDeviceID id_;
  std::unique_ptr<CallbackBox> box_;
};

class SdlAudioHost : public AudioHost {
 public:
  bool list_devices(AudioDirection direction, std::vector<AudioDevice>& out, std::string& error) override {
    out.clear();
    if (!ensure_audio(error)) return false;
    int capture = direction == AudioDirection::capture;
    int n = SDL_GetNumAudioDevices(capture);
    if (n < 0) {
      error = SDL_GetError();
      return false;
    }
    for (int i = 0; i < n; ++i) {
      AudioDevice d{direction, std::nullopt, false, i};
      if (const char* name = SDL_GetAudioDeviceName(i, capture)) d.name = name;
      out.push_back(std::move(d));
    }
    return true;
  }

  std::optional<AudioDevice> default_device(AudioDirection direction) override {
    std::string error;
    if (!ensure_audio(error)) return std::nullopt;
    int capture = direction == AudioDirection::capture;
    AudioDevice d{direction, std::nullopt, true, -1};
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, capture) == 0) {
      if (name) d.name = name;
      SDL_free(name);
      return d;
    }
    // Drivers without a notion of default still open one when given no name.
    if (SDL_GetNumAudioDevices(capture) == 0) return std::nullopt;
    return d;
  }

  bool default_config(const AudioDevice& device, AudioStreamConfig& out, std::string& error) override {
    if (!ensure_audio(error)) return false;
    int capture = device.direction == AudioDirection::capture;
    SDL_AudioSpec spec{};
    bool ok = false;
    if (device.index >= 0) {
      ok = SDL_GetAudioDeviceSpec(device.index, capture, &spec) == 0;
    } else {
      char* name = nullptr;
      ok = SDL_GetDefaultAudioInfo(&name, &spec, capture) == 0;
      SDL_free(name);
      if (!ok) {
        spec = SDL_AudioSpec{};
        ok = true;  // unknown: the fall-backs below
      }
    }
    if (!ok) {
      error = SDL_GetError();
      return false;
    }
    out.sample_rate = spec.freq > 0 ? spec.freq : 48000;
    out.channels = spec.channels > 0 ? spec.channels : (capture ? 1 : 2);
    // SDL converts between its device's native format and the stream's, so
    // a device in another format (32-bit integers, say) is offered as float
    // rather than refused.
    out.format = spec.format != 0 ? from_sdl(spec.format) : AudioSampleFormat::f32;
    if (out.format == AudioSampleFormat::other) out.format = AudioSampleFormat::f32;
    return true;
  }

  std::unique_ptr<AudioStream> open_stream(const AudioDevice& device, const AudioStreamConfig& config,
                                           AudioDataCallback on_data, AudioErrorCallback on_error,
                                           std::string& error) override {
    if (!ensure_audio(error)) return nullptr;
    if (config.format == AudioSampleFormat::other) {
      error = "unsupported sample format";
      return nullptr;
    }
    int capture = device.direction == AudioDirection::capture;
    auto box = std::make_unique<CallbackBox>();
    box->on_data = std::move(on_data);
    box->frame_bytes = bytes_per_sample(config.format) * static_cast<std::size_t>(std::max(config.channels, 1));
    SDL_AudioSpec want{};
    want.freq = config.sample_rate;
    want.format = to_sdl(config.format);
    want.channels = static_cast<Uint8>(config.channels);
    // 10 ms exactly, the usual shared-mode device period. Two device buffers
    // make one 20 ms voice frame, so no frame waits for the part of a buffer
    // that falls into the next one (512 samples at 48 kHz cost a call about
    // 7 ms of delay).
    want.samples = static_cast<Uint16>(std::clamp(config.sample_rate / 100, 64, 8192));
    want.callback = sdl_callback;
    want.userdata = box.get();
    SDL_AudioSpec have{};
    const char* name = device.index >= 0 && device.name ? device.name->c_str() : nullptr;
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, capture, &want, &have, 0);
    if (id == 0) {
      error = SDL_GetError();
      return nullptr;
    }
    {
      std::lock_guard held(registry_lock);
      error_callbacks()[id] = std::move(on_error);
    }
    return std::make_unique<SdlStream>(id, std::move(box));
  }
};

}  // namespace

AudioHost& system_audio_host() {
  static SdlAudioHost host;
  return host;
}

void report_audio_device_removed(std::uint32_t sdl_device_id) {
  AudioErrorCallback cb;
  {
    std::lock_guard held(registry_lock);
    auto it = error_callbacks().find(sdl_device_id);
    if (it == error_callbacks().end()) return;
    cb = it->second;
  }
  if (cb) cb("device removed");
}
