// A file's size as every screen shows it: "1023 Б", "64.4 КиБ", "1.5 МиБ".
#pragma once

#include <cstdint>
#include <string>

// Below 1024 bytes a whole number of bytes; below 1,048,576 KiB with one
// decimal; above that MiB with one decimal.
std::string byte_size_text(std::uint64_t bytes);
