#include "service_random.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

std::string random_text(std::size_t length, std::string_view alphabet) {
  if (alphabet.empty() || alphabet.size() > 256) throw std::invalid_argument("random_text: alphabet of 1 to 256");
  // Bytes at or above the largest multiple of the alphabet's size are
  // thrown away, so every character is equally likely.
  const unsigned n = static_cast<unsigned>(alphabet.size());
  const unsigned usable = 256 - 256 % n;
  std::string out;
  out.reserve(length);
  std::array<unsigned char, 64> bytes{};
  while (out.size() < length) {
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
      throw std::runtime_error("random_text: the CSPRNG gave no bytes");
    for (unsigned char b : bytes) {
      if (b >= usable) continue;
      out.push_back(alphabet[b % n]);
      if (out.size() == length) break;
    }
  }
  return out;
}
