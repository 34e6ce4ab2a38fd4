// The sound of other programs for a share: every playback stream of one
// process tree (a shared window's program and its children), or of every
// process but one (a shared monitor: everything but this program, whose own
// call would otherwise be sent back to the call). Each matching
// playback stream is recorded on its own and the recordings are mixed, so
// that nothing else on the same output is caught; streams that start or end
// during the share are followed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr std::uint32_t APP_AUDIO_RATE = 48000;
constexpr std::uint32_t APP_AUDIO_CHANNELS = 2;

struct AppAudioTarget {
  std::uint32_t process_id = 0;
  bool include = true;  // true: that process tree only; false: every process but that one
};

class AppAudioCapture {
 public:
  virtual ~AppAudioCapture() = default;
  // Waits up to `wait` for sound, then appends at most `max_frames` stereo
  // frames (interleaved left, right; 32-bit float at 48 kHz) to `samples`;
  // false with `error` set when the sound server is gone.
  virtual bool read(std::vector<float>& samples, std::size_t max_frames, std::chrono::milliseconds wait,
                    std::string& error) = 0;
};

// None with `error` set when there is no sound server to record from.
std::unique_ptr<AppAudioCapture> open_app_audio_capture(const AppAudioTarget& target, std::string& error);

std::uint32_t own_process_id();
// Whether `pid` is `root` or one of its descendants.
bool in_process_tree(std::uint32_t pid, std::uint32_t root);
