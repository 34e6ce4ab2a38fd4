#include "platform/audio_host.h"

namespace {

class FakeStreamHandle : public AudioStream {
 public:
  FakeStreamHandle(std::shared_ptr<FakeAudioHost::Stream> s, std::string play_error)
      : stream_(std::move(s)), play_error_(std::move(play_error)) {}
  ~FakeStreamHandle() override {
    // Like a real device: the callbacks and what they hold go with the stream.
    stream_->closed = true;
    stream_->on_data = nullptr;
    stream_->on_error = nullptr;
  }
  std::string play() override {
    if (!play_error_.empty()) return play_error_;
    stream_->playing = true;
    return {};
  }

 private:
  std::shared_ptr<FakeAudioHost::Stream> stream_;
  std::string play_error_;
};

}  // namespace

void FakeAudioHost::add_device(FakeAudioDeviceSpec spec) {
  std::lock_guard held(lock_);
  devices_.push_back(std::move(spec));
}

void FakeAudioHost::clear_devices() {
  std::lock_guard held(lock_);
  devices_.clear();
}

bool FakeAudioHost::list_devices(AudioDirection direction, std::vector<AudioDevice>& out, std::string& error) {
  std::lock_guard held(lock_);
  out.clear();
  if (!list_error.empty()) {
    error = list_error;
    return false;
  }
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].direction != direction) continue;
    out.push_back({direction, devices_[i].name, devices_[i].is_default, static_cast<int>(i)});
  }
  return true;
}

std::optional<AudioDevice> FakeAudioHost::default_device(AudioDirection direction) {
  std::lock_guard held(lock_);
  for (std::size_t i = 0; i < devices_.size(); ++i)
    if (devices_[i].direction == direction && devices_[i].is_default)
      return AudioDevice{direction, devices_[i].name, true, static_cast<int>(i)};
  return std::nullopt;
}

bool FakeAudioHost::default_config(const AudioDevice& device, AudioStreamConfig& out, std::string& error) {
  std::lock_guard held(lock_);
  if (device.index < 0 || static_cast<std::size_t>(device.index) >= devices_.size()) {
    error = "device gone";
    return false;
  }
  out = devices_[device.index].config;
  return true;
}

std::unique_ptr<AudioStream> FakeAudioHost::open_stream(const AudioDevice& device, const AudioStreamConfig& config,
                                                        AudioDataCallback on_data, AudioErrorCallback on_error,
                                                        std::string& error) {
  std::lock_guard held(lock_);
  if (!open_error.empty()) {
    error = open_error;
    return nullptr;
  }
  auto s = std::make_shared<Stream>();
  s->device = device;
  s->config = config;
  s->on_data = std::move(on_data);
  s->on_error = std::move(on_error);
  streams_.push_back(s);
  return std::make_unique<FakeStreamHandle>(s, play_error);
}

std::shared_ptr<FakeAudioHost::Stream> FakeAudioHost::stream(AudioDirection direction) {
  std::lock_guard held(lock_);
  for (auto it = streams_.rbegin(); it != streams_.rend(); ++it) {
    auto s = it->lock();
    if (s && !s->closed && s->device.direction == direction) return s;
  }
  return nullptr;
}

std::size_t FakeAudioHost::open_streams() const {
  std::lock_guard held(lock_);
  std::size_t n = 0;
  for (const auto& w : streams_) {
    auto s = w.lock();
    if (s && !s->closed) ++n;
  }
  return n;
}
