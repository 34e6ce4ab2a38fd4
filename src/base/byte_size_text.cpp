/*
 * Picks the unit from the exact count, then formats into a local buffer, so 1536 bytes read "1.5
 * КиБ".
 */
#include "base/byte_size_text.h"

#include <cstdio>

std::string byte_size_text(std::uint64_t bytes) {
  char text[48];
  if (bytes < 1024) std::snprintf(text, sizeof text, "%llu Б", static_cast<unsigned long long>(bytes));
  else if (bytes < 1'048'576) std::snprintf(text, sizeof text, "%.1f КиБ", static_cast<double>(bytes) / 1024);
  else std::snprintf(text, sizeof text, "%.1f МиБ", static_cast<double>(bytes) / 1'048'576);
  return text;
}
