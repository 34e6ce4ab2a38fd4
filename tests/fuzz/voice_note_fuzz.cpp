// libFuzzer target for the voice-message files a client downloads and the
// sounds a user imports: the first byte picks the Ogg Opus reader or the WAV
// import, the rest is the file. Whatever they accept must hold finite samples
// within -1..1, and an imported sound must read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "audio/voice_note.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> file(data + 1, size - 1);
  auto finite = [](const std::vector<float>& samples) {
    for (float s : samples)
      if (!std::isfinite(s) || s < -1.0f || s > 1.0f) return false;
    return true;
  };
  if (data[0] & 1) {
    auto imported = import_wav_sound(file);
    if (!imported.ok()) return 0;
    auto back = read_ogg_opus(imported.get(), 60);
    if (!back.ok() || !finite(back.get())) std::abort();
  } else {
    auto samples = read_ogg_opus(file, 60);
    if (samples.ok() && !finite(samples.get())) std::abort();
  }
  return 0;
}
