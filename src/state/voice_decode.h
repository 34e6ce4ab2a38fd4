// Decoding sounds off the interface thread: a voice message, the recorder's
// preview and the soundboard sounds people in the call play. A minute of Opus
// takes about a tenth of a second, and a sound from the service may be a
// hostile file: neither may cost a frame. One worker of the record decodes
// them in turn; each result goes into a slot that the frame update collects.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

struct AppState;

// Where one decode's samples land. The record holds it while the result is
// wanted; a slot the record has let go of is never decoded into.
struct VoiceDecodeSlot {
  std::mutex lock;
  bool done = false;
  std::optional<std::vector<float>> samples;  // none: not a readable recording
};

using SoundDecodeWork = std::function<std::optional<std::vector<float>>()>;

class SoundDecoder {
 public:
  // Each kind of sound waits in a line of its own, one sound deep: a newer
  // voice message replaces the one still waiting, and so does a newer
  // soundboard sound (it would replace the older one's playing at once).
  enum class Line { voice_message, board_sound };
  static constexpr std::size_t LINES = 2;

  // `wake` asks the interface for a frame once a result is in its slot.
  explicit SoundDecoder(std::function<void()> wake);
  // Lets a running decode finish, drops what waits, and joins the thread.
  ~SoundDecoder();
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  // Queues `work` for `slot` in its line, replacing the sound waiting there.
  void submit(Line line, std::weak_ptr<VoiceDecodeSlot> slot, SoundDecodeWork work);
  // Sounds waiting, not counting the one being decoded.
  std::size_t waiting() const;

 private:
  struct Job {
    Line line;
    std::weak_ptr<VoiceDecodeSlot> slot;
    SoundDecodeWork work;
  };
  void run();

  std::function<void()> wake_;
  mutable std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;  // at most one a line
  bool stopping_ = false;
  std::thread thread_;
};

// The record's decoder, started on first use.
SoundDecoder& sound_decoder(AppState& app);

struct VoiceDecode {
  std::string clip_id;      // the voice message's file id, or "preview"
  bool is_preview = false;  // the recorder's own recording
  std::shared_ptr<VoiceDecodeSlot> slot;
};

// A soundboard sound of the call being decoded, with what decides at its
// playing whether it is still wanted.
struct BoardSoundDecode {
  std::int64_t room = 0;
  nlohmann::json uid;
  std::shared_ptr<VoiceDecodeSlot> slot;
};

// Starts decoding `bytes` with the record's reader (at most `max_seconds`),
// replacing any decode still running; its result will be ignored.
void start_voice_decode(AppState& app, std::string clip_id, bool is_preview, std::vector<std::uint8_t> bytes,
                        int max_seconds);
// The finished decode, taken out of the record; none while it runs or when
// nothing was started.
std::optional<std::pair<VoiceDecode, std::optional<std::vector<float>>>> take_finished_voice_decode(AppState& app);

// Starts decoding a soundboard sound, replacing the one still being decoded.
void start_board_sound_decode(AppState& app, BoardSoundDecode decode, SoundDecodeWork work);
// Forgets the soundboard sound being decoded (a newer one plays at once).
void drop_board_sound_decode(AppState& app);
// The finished soundboard sound, taken out of the record.
std::optional<std::pair<BoardSoundDecode, std::optional<std::vector<float>>>> take_finished_board_sound(
    AppState& app);
