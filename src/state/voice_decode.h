// Decoding a voice message or the recorder's preview off the interface
// thread: a minute of Opus takes about a tenth of a second, too long for a
// frame. The record holds at most one decode; the frame update collects it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct AppState;

struct VoiceDecodeSlot {
  std::mutex lock;
  bool done = false;
  std::optional<std::vector<float>> samples;  // none: not a readable recording
};

struct VoiceDecode {
  std::string clip_id;      // the voice message's file id, or "preview"
  bool is_preview = false;  // the recorder's own recording
  std::shared_ptr<VoiceDecodeSlot> slot;
};

// Starts decoding `bytes` with the record's reader (at most `max_seconds`),
// replacing any decode still running; its result will be ignored.
void start_voice_decode(AppState& app, std::string clip_id, bool is_preview, std::vector<std::uint8_t> bytes,
                        int max_seconds);
// The finished decode, taken out of the record; none while it runs or when
// nothing was started.
std::optional<std::pair<VoiceDecode, std::optional<std::vector<float>>>> take_finished_voice_decode(AppState& app);
