// Voice messages and soundboard sounds travel as Ogg Opus files: one mono
// Opus stream at 48 kHz in 20 ms packets, serial number 1, pre-skip 312.
// Writing, checking and decoding such a file, and turning a picked 16-bit PCM
// WAV file into one, all in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

using NoteBytes = std::vector<std::uint8_t>;

constexpr std::uint16_t VOICE_NOTE_PRE_SKIP = 312;
constexpr std::uint32_t VOICE_NOTE_SERIAL = 1;
constexpr std::size_t VOICE_NOTE_MAX_BYTES = 1'500'000;
constexpr std::size_t VOICE_NOTE_MAX_PACKET = 1400;
// A page is closed after this many audio packets (one second).
constexpr std::size_t VOICE_NOTE_PACKETS_PER_PAGE = 50;
// Imported sounds are encoded as general audio at this rate.
constexpr std::int32_t IMPORTED_SOUND_BITRATE = 64'000;
constexpr std::size_t IMPORTED_SOUND_MAX_SAMPLES = 240'000;  // 5 s at 48 kHz

// A value or the reason there is none (a Russian text, or the library's own).
template <class T>
struct Outcome {
  std::variant<T, std::string> value;
  bool ok() const { return value.index() == 0; }
  T& get() { return std::get<0>(value); }
  const T& get() const { return std::get<0>(value); }
  const std::string& error() const { return std::get<1>(value); }
};

// Packs encoded 20 ms packets into a file.
Outcome<NoteBytes> write_ogg_opus(std::span<const NoteBytes> packets);

// Checks and decodes a file of at most `max_seconds`: 48 kHz mono samples
// without the pre-skip, every sample finite and within -1..1.
Outcome<std::vector<float>> read_ogg_opus(std::span<const std::uint8_t> file, int max_seconds);

// Turns a 16-bit PCM WAV file (1 or 2 channels, 8 to 192 kHz, 0.1 to 5 s)
// into an Ogg Opus file.
Outcome<NoteBytes> import_wav_sound(std::span<const std::uint8_t> wav);

// The mix-down and 48 kHz resampling of the WAV import, apart for its tests:
// linear interpolation that starts from silence.
std::vector<float> resample_to_48k(std::span<const std::int16_t> interleaved, int channels, int rate);
