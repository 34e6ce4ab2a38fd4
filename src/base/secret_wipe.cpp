#include "base/secret_wipe.h"

#include <cstddef>

void wipe_bytes(void* data, std::size_t size) {
  // Writes through a volatile pointer are not dropped as dead stores.
  volatile unsigned char* bytes = static_cast<unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void wipe_secret(std::string& text) {
  wipe_bytes(text.data(), text.capacity());
  text.clear();
}

void wipe_json_strings(nlohmann::json& value) {
  if (value.is_string()) {
    wipe_secret(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& item : value) wipe_json_strings(item);
  }
}
