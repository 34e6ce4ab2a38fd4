// Which addresses may be handed to the desktop's opener, on every system.
#include "platform/open_url.h"

bool is_openable_url(std::string_view url) {
  const bool scheme = url.starts_with("https://") || url.starts_with("http://");
  if (!scheme) return false;
  for (char c : url) {
    // Control characters (line breaks, NUL) never belong in an address.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}
