/*
 * Both encoders run through one template and differ only in digit table and padding, while the
 * decoder is a separate loop that takes only the standard digits. Each direction shifts input into
 * a 32-bit accumulator and takes complete groups off it; bits already used drop out at the top.
 */
#include "base/base64.h"

namespace {
constexpr char STANDARD_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char URL_SAFE_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

template <typename Byte>
std::string encode(std::span<const Byte> bytes, const char* digits, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (Byte b : bytes) {
    // The cast keeps a negative char from sign-extending over the bits still held.
    bits = (bits << 8) | static_cast<std::uint8_t>(b);
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += digits[(bits >> held) & 63];
    }
  }
  // One leftover byte leaves 2 bits, two leave 4; they move up to fill a digit, so "A" (65) gives
  // "QQ", then "==" if padded.
  if (held > 0) out += digits[(bits << (6 - held)) & 63];
  if (pad)
    while (out.size() % 4 != 0) out += '=';
  return out;
}
}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, STANDARD_DIGITS, true); }

std::string base64url_encode_unpadded(std::string_view bytes) {
  return encode(std::span<const char>(bytes.data(), bytes.size()), URL_SAFE_DIGITS, false);
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  auto value_of = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::size_t end = text.size();
  while (end > 0 && text.size() - end < 2 && text[end - 1] == '=') --end;
  // Once padding is present the full length must be a multiple of four: "QQ==" and "QQ" decode,
  // "QQ=" does not.
  if (text.size() != end && text.size() % 4 != 0) return std::nullopt;
  // A single digit left over holds 6 bits, too few for a byte.
  if (end % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(end / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    int v = value_of(text[i]);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}
