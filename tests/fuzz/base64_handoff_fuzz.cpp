// libFuzzer target for Base64 in both directions and for the join-link
// hand-off note a second start leaves for the running client.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/single_instance.h"
#include "base/base64.h"

namespace {
std::filesystem::path handoff_folder() {
  static const std::filesystem::path folder = [] {
    auto f = std::filesystem::temp_directory_path() / ("kestrune-fuzz-handoff-" + std::to_string(::getpid()));
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

bool is_code_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Whatever decodes encodes to text that decodes to the same bytes, and
  // any bytes survive the round trip.
  if (auto bytes = decode_base64(text)) {
    const std::string again = base64_encode(*bytes);
    if (again.size() % 4 != 0 || decode_base64(again) != bytes) std::abort();
  }
  const std::span<const std::uint8_t> raw(data, size);
  if (decode_base64(base64_encode(raw)) != std::vector<std::uint8_t>(raw.begin(), raw.end())) std::abort();

  // The hand-off note: a code is 12 or 22 letters and digits, never more.
  {
    std::ofstream out(handoff_folder() / "invitation.txt", std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  HandoffRead read = take_handoff(handoff_folder());
  if (!read.found && size <= HANDOFF_READ_LIMIT) std::abort();
  if (read.code) {
    if (read.code->size() != 12 && read.code->size() != 22) std::abort();
    for (char c : *read.code)
      if (!is_code_character(c)) std::abort();
  }
  if (std::filesystem::exists(handoff_folder() / "invitation.txt")) std::abort();  // taken once
  (void)parse_join_link(text);
  return 0;
}
