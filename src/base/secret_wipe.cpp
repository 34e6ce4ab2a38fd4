#include "base/secret_wipe.h"

#include <cstddef>

void wipe_secret(std::string& text) {
  // Writes through a volatile pointer are not dropped as dead stores.
  volatile char* bytes = text.data();
  const std::size_t size = text.capacity();
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
  text.clear();
}

void wipe_json_strings(nlohmann::json& value) {
  if (value.is_string()) {
    wipe_secret(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& item : value) wipe_json_strings(item);
  }
}
