// Small picture files made by the tests themselves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <unistd.h>
#include <zlib.h>

namespace test_images {

// The callback for the stb writers, which may deliver one file in several pieces, so each piece is
// added at the end. `context` must point to a byte vector.
inline void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// How many channels the encoded picture itself holds (0 when unreadable).
inline int source_channels(const std::vector<std::uint8_t>& bytes) {
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels)) return 0;
  return channels;
}

// Opaque pixels whose colours follow from position and seed, so a test can predict any of them.
// Sums wrap at 256: at x = 100 with seed 0, red is 300 - 256 = 44.
inline std::vector<std::uint8_t> pattern_rgba(int w, int h, int seed = 0) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
      p[0] = std::uint8_t(x * 3 + seed * 40);
      p[1] = std::uint8_t(y * 5 + seed * 10);
      p[2] = std::uint8_t((x ^ y) + seed);
      p[3] = 255;
    }
  return px;
}

// The same seed gives the same bytes on every run; the cast keeps the low eight bits of each
// random number.
inline std::vector<std::uint8_t> noise(std::size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = std::uint8_t(rng());
  return v;
}

inline std::vector<std::uint8_t> png(int w, int h, int comp, const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> out;
  // The last argument is the row stride. Rows are packed without padding, so `pixels` must hold at
  // least w * h * comp bytes.
  stbi_write_png_to_func(append, &out, w, h, comp, pixels.data(), w * comp);
  return out;
}
inline std::vector<std::uint8_t> jpeg(int w, int h, int comp, const std::vector<std::uint8_t>& pixels, int q = 90) {
  std::vector<std::uint8_t> out;
  stbi_write_jpg_to_func(append, &out, w, h, comp, pixels.data(), q);
  return out;
}
inline std::vector<std::uint8_t> bmp(int w, int h, int comp, const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> out;
  stbi_write_bmp_to_func(append, &out, w, h, comp, pixels.data());
  return out;
}

// Writes the highest byte first, as PNG requires: 0x01020304 becomes 01 02 03 04.
inline void put_be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s : {24, 16, 8, 0}) v.push_back(std::uint8_t(x >> s));
}
// The length counts the data alone, while the CRC covers type and data, which is why `start` is
// taken after the length is written. `type` must have four characters.
inline void chunk(std::vector<std::uint8_t>& v, const char* type, const std::vector<std::uint8_t>& data) {
  put_be32(v, std::uint32_t(data.size()));
  std::size_t start = v.size();
  v.insert(v.end(), type, type + 4);
  v.insert(v.end(), data.begin(), data.end());
  put_be32(v, std::uint32_t(crc32(0, v.data() + start, std::uint32_t(v.size() - start))));
}
// A PNG whose header says w x h but whose pixel data is whatever `idat` holds.
inline std::vector<std::uint8_t> crafted_png(std::uint32_t w, std::uint32_t h, int color, int depth,
                                             const std::vector<std::uint8_t>& idat) {
  std::vector<std::uint8_t> v = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  // With the two sizes this makes 13 data bytes. Length, type and CRC add 12, giving the 25-byte
  // chunk that tests rely on to find the IDAT length at offset 33.
  ihdr.insert(ihdr.end(), {std::uint8_t(depth), std::uint8_t(color), 0, 0, 0});
  chunk(v, "IHDR", ihdr);
  chunk(v, "IDAT", idat);
  chunk(v, "IEND", {});
  return v;
}
// Deflate data of `n` zero bytes, made without holding them.
inline std::vector<std::uint8_t> deflated_zeros(std::uint64_t n) {
  z_stream z{};
  deflateInit(&z, 9);
  // One block of 1 MiB is fed again and again, so input memory stays constant however large `n`
  // is. For 400,000,000 bytes the loop runs 382 times; for 0 it does not run and the result is
  // empty.
  std::vector<std::uint8_t> zeros(1 << 20, 0), out;
  std::uint8_t buf[1 << 16];
  while (n > 0) {
    std::size_t take = std::min<std::uint64_t>(n, zeros.size());
    n -= take;
    z.next_in = zeros.data();
    z.avail_in = std::uint32_t(take);
    // Z_FINISH goes with the last block alone, because it closes the stream and writes the
    // trailing checksum.
    int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled output buffer may mean more is waiting, so deflate is called again until
    // it leaves room unused.
    do {
      z.next_out = buf;
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// Packs four digits into 24 bits and emits three bytes, less one for each '='. "TQ==" gives
// 0x4D0000 with two pads, so the single byte 0x4D comes out.
inline std::optional<std::vector<std::uint8_t>> base64_decode(const std::string& text) {
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t v = 0;
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        ++pad;
        v <<= 6;
        continue;
      }
      auto at = digits.find(c);
      // Rejects characters outside the alphabet, and also a digit that follows '=' within the same
      // group of four.
      if (at == std::string::npos || pad) return std::nullopt;
      v = (v << 6) | std::uint32_t(at);
    }
    out.push_back(std::uint8_t(v >> 16));
    if (pad < 2) out.push_back(std::uint8_t(v >> 8));
    if (pad < 1) out.push_back(std::uint8_t(v));
  }
  return out;
}

inline std::filesystem::path write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  // The process id in the directory name keeps test processes running at the same time from
  // overwriting each other's files. Within one process, reusing a name replaces the earlier file.
  auto dir = std::filesystem::temp_directory_path() / ("kestrune-img-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / name;
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace test_images
