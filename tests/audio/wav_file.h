// 16-bit PCM WAV files for the sound-file tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace audio_test {

// Writes a 44-byte header and then the samples, which must already be interleaved when there is
// more than one channel.
inline void write_wav(const std::string& path, const std::vector<float>& samples, int channels = 1, int rate = 48000) {
  std::ofstream f(path, std::ios::binary);
  // Numbers go out in the machine's own byte order, which is the order WAV needs on little-endian
  // platforms.
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  f.write("RIFF", 4);
  // The RIFF size leaves out its first 8 bytes: 44 - 8 = 36, plus the data.
  u32(36 + data_bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * channels * 2));
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  f.write("data", 4);
  u32(data_bytes);
  for (float x : samples) {
    // Clamped first, since a value such as 1.5 would not fit 16 bits after scaling.
    float c = std::fmax(-1.0f, std::fmin(1.0f, x));
    auto v = static_cast<std::int16_t>(std::lrint(c * 32767.0f));
    f.write(reinterpret_cast<const char*>(&v), 2);
  }
}

// Samples of a 16-bit PCM file (interleaved); empty when it is not one.
inline std::vector<float> read_wav(const std::string& path, int* channels = nullptr) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return {};
  std::uint16_t ch = 0, bits = 0;
  // Fields are read at fixed offsets, so the data chunk must start at byte 44, as write_wav lays
  // it out.
  std::memcpy(&ch, bytes.data() + 22, 2);
  std::memcpy(&bits, bytes.data() + 34, 2);
  if (bits != 16) return {};
  if (channels) *channels = ch;
  std::uint32_t n = 0;
  std::memcpy(&n, bytes.data() + 40, 4);
  // A header that promises more data than the file holds is cut to the bytes present.
  n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(bytes.size() - 44));
  std::vector<float> out(n / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::int16_t v;
    std::memcpy(&v, bytes.data() + 44 + 2 * i, 2);
    // Writing scales by 32767 and reading by 32768, so 1.0 comes back as about 0.99997; compare
    // with a tolerance.
    out[i] = static_cast<float>(v) / 32768.0f;
  }
  return out;
}

}  // namespace audio_test
