// libFuzzer target for settings.json as the client reads it at start: the
// file goes through the safe local reader and the document reader, every
// key the client reads at start is read, and what is written back must read
// back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/settings.h"
#include "base/json_access.h"

namespace {
std::filesystem::path settings_file() {
  static const std::filesystem::path path = [] {
    auto folder = std::filesystem::temp_directory_path() / ("kestrune-fuzz-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder / "settings.json";
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(settings_file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  nlohmann::json settings = read_settings_file(settings_file());
  if (!settings.is_object()) std::abort();
  const int buffer = buffer_frames_setting(settings);
  if (buffer < 1 || buffer > 5) std::abort();
  const int lead = lead_frames_setting(settings);
  if (lead < 0 || lead > 6) std::abort();
  for (const char* key : {"space", "room", "availability", "theme", "person_volume", "favorites"}) {
    (void)json_i64(settings, key);
    (void)json_text(settings, key);
  }
  const std::string written = serialize_settings(settings);
  if (parse_settings_document(written) != settings) std::abort();
  return 0;
}
