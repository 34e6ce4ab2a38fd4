/*
 * Feeds the image decoder pictures built in memory and checks both the pixels it returns and the
 * inputs it must refuse. Sound files come from the stb writers, from libwebp or from the GIF
 * encoder; hostile ones are hand-assembled PNG chunks, bare format signatures or randomly damaged
 * copies. The decoder takes its size limits as an argument, so the same bytes can be judged by
 * different callers' rules. Where a refusal must also be cheap, the process's peak memory is
 * compared before and after the call.
 */
#include "media/image_decode.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <random>

#include <webp/encode.h>

#include "media/image_gif.h"
#include "image_test_files.h"

using namespace test_images;

namespace {

// ru_maxrss is a high-water mark that does not fall when memory is freed, and Linux reports it in
// KiB. The difference of two readings is therefore growth beyond the earlier peak, not current
// use.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Lossless encoding lets the result be compared byte for byte with the pattern. libwebp allocates
// the output buffer, so the bytes are copied into the vector before WebPFree releases it.
std::vector<std::uint8_t> webp_rgba(int w, int h) {
  auto px = pattern_rgba(w, h);
  std::uint8_t* out = nullptr;
  std::size_t size = WebPEncodeLosslessRGBA(px.data(), w, h, w * 4, &out);
  std::vector<std::uint8_t> v(out, out + size);
  WebPFree(out);
  return v;
}

}  // namespace

// Index 4 * 13 is pixel 13, which in a 12-wide picture is x = 1, y = 1. The pattern gives it red 1
// * 3 = 3 and blue 1 ^ 1 = 0, so swapped red and blue would show. JPEG is lossy and is held to
// size alone.
TEST(ImageDecode, EachFormatDecodesToItsSizeAndPixels) {
  auto rgba = pattern_rgba(12, 7);
  std::vector<std::uint8_t> rgb;
  // Drops the alpha byte of each pixel. The BMP and JPEG are then written from three channels, so
  // the 255 expected in the BMP's alpha has to be filled in by the decoder.
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {{"png", png(12, 7, 4, rgba)},
               {"bmp", bmp(12, 7, 3, rgb)},
               {"jpeg", jpeg(12, 7, 3, rgb)},
               {"webp", webp_rgba(12, 7)}};
  for (const auto& c : cases) {
    auto image = decode_image_bytes(c.bytes, TEXTURE_IMAGE_LIMITS);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->width, 12) << c.name;
    EXPECT_EQ(image->height, 7) << c.name;
    const auto& out = image->rgba;
    ASSERT_EQ(out.size(), rgba.size());
    if (std::string(c.name) != "jpeg") {
      EXPECT_EQ(out[4 * 13], rgba[4 * 13]) << c.name;
      EXPECT_EQ(out[4 * 13 + 3], 255) << c.name;
    }
  }
}

TEST(ImageDecode, GreyIsExpandedAndAlphaFilledForCallers) {
  std::vector<std::uint8_t> grey = {10, 200};
  const auto bytes = png(2, 1, 1, grey);
  auto image = decode_image_bytes(bytes, TEXTURE_IMAGE_LIMITS);
  ASSERT_TRUE(image);
  // Read from the encoded file itself, this proves the PNG really stores one channel, so the four
  // channels compared next come from the decoder's expansion.
  EXPECT_EQ(source_channels(bytes), 1);
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{10, 10, 10, 255, 200, 200, 200, 255}));
  EXPECT_EQ(to_rgb8(*image), (std::vector<std::uint8_t>{10, 10, 10, 200, 200, 200}));
}

TEST(ImageDecode, EachCallerLimitHoldsJustInsideAndFailsJustOutside) {
  // Header-only PNGs: the limits must refuse them before any pixel exists.
  struct Case {
    std::uint32_t w, h;
    // A PNG colour type: 0 is grey, 2 is RGB and 6 is RGBA, which decides how many bytes a pixel
    // takes.
    int color;
    ImageLimits limits;
  } cases[] = {
      {8193, 1, 0, TEXTURE_IMAGE_LIMITS},        {1, 8193, 0, TEXTURE_IMAGE_LIMITS},
      {8192, 8192, 6, TEXTURE_IMAGE_LIMITS},  // 268,435,456 bytes of RGBA
      {5000, 5001, 6, TEXTURE_IMAGE_LIMITS},  // one row over 25,000,000 RGBA pixels
      {9000, 9000, 2, PICKED_IMAGE_LIMITS},   // 243,000,000 bytes of RGB
      {1921, 1080, 2, VIDEO_FRAME_IMAGE_LIMITS}, {1920, 1081, 2, VIDEO_FRAME_IMAGE_LIMITS},
  };
  for (const auto& c : cases) {
    long before = peak_rss_kib();
    auto bytes = crafted_png(c.w, c.h, c.color, 8, deflated_zeros(0));
    EXPECT_FALSE(decode_image_bytes(bytes, c.limits)) << c.w << "x" << c.h;
    // A refusal made from the header leaves the peak almost where it was. Allocating 8192 x 8192
    // RGBA first would add 256 MiB, well past the 50 MiB allowed here.
    EXPECT_LT(peak_rss_kib() - before, 50 * 1024) << c.w << "x" << c.h;
  }
  // And the real thing at the video limit.
  std::vector<std::uint8_t> rgb(1920 * 1080 * 3, 90);
  // 1920 x 1080 sits exactly on the limit and must pass. The buffer then grows to 1921 * 1080 * 3
  // bytes, since the writer reads that many for one more column, and that picture must fail.
  EXPECT_TRUE(decode_image_bytes(jpeg(1920, 1080, 3, rgb), VIDEO_FRAME_IMAGE_LIMITS, ImageFormat::jpeg));
  rgb.resize(1921 * 1080 * 3, 90);
  EXPECT_FALSE(decode_image_bytes(jpeg(1921, 1080, 3, rgb), VIDEO_FRAME_IMAGE_LIMITS, ImageFormat::jpeg));
}

TEST(ImageDecode, DeflateBombBehindASmallHeaderIsRefusedWithoutInflatingIt) {
  // 2000 x 2000 grey needs 4 MB of pixel data; this stream inflates to 400 MB.
  auto bytes = crafted_png(2000, 2000, 0, 8, deflated_zeros(400'000'000));
  // Read after the stream is built, so memory used to make it is not charged to the decoder.
  // Inflating in full would add about 400 MB, while the header accounts for 2000 rows of 2001
  // bytes.
  long before = peak_rss_kib();
  EXPECT_FALSE(decode_image_bytes(bytes, TEXTURE_IMAGE_LIMITS));
  EXPECT_LT(peak_rss_kib() - before, 50 * 1024);
}

TEST(ImageDecode, ChunkLongerThanTheFileIsRefused) {
  // A 4 x 4 grey picture has four rows of one filter byte and four samples, 20 bytes in all, so
  // the pixel data itself is complete.
  auto bytes = crafted_png(4, 4, 0, 8, deflated_zeros(4 * 5));
  // IDAT's length field follows the 8-byte signature and the 25-byte IHDR chunk.
  bytes[33] = 0x3F;
  // The changed byte is the top one of a big-endian length, so the chunk now claims at least
  // 0x3F000000 bytes, over a billion. The chunk's CRC covers type and data but not the length, and
  // so still matches.
  EXPECT_FALSE(decode_image_bytes(bytes, TEXTURE_IMAGE_LIMITS));
}

TEST(ImageDecode, FormatsBeyondTheFiveAreRefusedEvenWhenRecognised) {
  std::vector<std::vector<std::uint8_t>> refused = {
      {'I', 'I', 0x2A, 0, 8, 0, 0, 0},
      {'M', 'M', 0, 0x2A, 0, 0, 0, 8},
      {0, 0, 1, 0, 1, 0, 16, 16},
      {'q', 'o', 'i', 'f', 0, 0, 0, 1},
      {'P', '6', '\n', '1', ' ', '1', '\n'},
      {0, 0, 0, 0x1C, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'},
  };
  for (const auto& bytes : refused) {
    // Both kinds of failure end in a refused decode, so the kind is checked separately to tell a
    // recognised but refused signature from bytes that match nothing.
    EXPECT_EQ(sniff_image_format(bytes).kind, SniffResult::Kind::unsupported);
    EXPECT_FALSE(decode_image_bytes(bytes, TEXTURE_IMAGE_LIMITS));
  }
  std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(sniff_image_format(junk).kind, SniffResult::Kind::unknown);
  EXPECT_FALSE(decode_image_bytes(junk, TEXTURE_IMAGE_LIMITS));
  // A TIFF named .jpg is still a TIFF.
  EXPECT_FALSE(decode_image_file_bytes(refused[0], "photo.jpg", PICKED_IMAGE_LIMITS));
}

TEST(ImageDecode, PickedFileFallsBackToItsExtensionOnlyWhenNothingMatches) {
  // Case is ignored and the last dot counts, so "a.b.JpEg" is a JPEG. A bare "gif" has no dot and
  // therefore no extension.
  EXPECT_EQ(image_format_from_extension("a.PNG"), ImageFormat::png);
  EXPECT_EQ(image_format_from_extension("a.b.JpEg"), ImageFormat::jpeg);
  EXPECT_EQ(image_format_from_extension("gif"), std::nullopt);
  std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_FALSE(decode_image_file_bytes(junk, "x.png", PICKED_IMAGE_LIMITS));
  auto real = png(3, 3, 4, pattern_rgba(3, 3));
  // A real PNG decodes although its name says .txt, because the content is consulted before the
  // name.
  EXPECT_TRUE(decode_image_file_bytes(real, "whatever.txt", PICKED_IMAGE_LIMITS));
}

TEST(ImageDecode, DamagedAndTruncatedFilesNeverCrash) {
  // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
  std::mt19937 rng(1234);
  auto rgba = pattern_rgba(16, 16);
  std::vector<std::uint8_t> rgb(16 * 16 * 3, 77);
  std::vector<std::vector<std::uint8_t>> seeds = {png(16, 16, 4, rgba), jpeg(16, 16, 3, rgb), bmp(16, 16, 3, rgb),
                                                  webp_rgba(16, 16)};
  for (const auto& seed : seeds) {
    for (int round = 0; round < 400; ++round) {
      auto bytes = seed;
      int flips = 1 + int(rng() % 8);
      // Flips come before the cut because the cut may leave zero bytes, and the modulo here needs
      // a non-empty buffer. Starting each round from a fresh copy of the seed keeps that true.
      for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = std::uint8_t(rng());
      if (rng() % 3 == 0) bytes.resize(rng() % bytes.size());
      auto image = decode_image_bytes(bytes, TEXTURE_IMAGE_LIMITS);
      if (image) {
        // Some damaged files still decode, which is allowed, but the buffer must then match the
        // reported size. Widening the width first keeps the product out of int arithmetic.
        EXPECT_EQ(image->rgba.size(), std::size_t(image->width) * image->height * 4);
      }
    }
  }
}

TEST(ImageDecode, GifGivesItsFirstFrameAsTheStillImage) {
  // Seed 3 moves red by 120 and green by 30, far beyond the tolerance below, so returning the
  // second frame would be noticed.
  auto first = pattern_rgba(6, 4, 0), second = pattern_rgba(6, 4, 3);
  GifEncodeFrame frames[] = {{first.data(), 10}, {second.data(), 10}};
  auto gif = encode_looping_gif(6, 4, frames);
  ASSERT_TRUE(gif);
  auto image = decode_image_bytes(*gif, TEXTURE_IMAGE_LIMITS);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 6);
  EXPECT_EQ(image->height, 4);
  const auto& rgba = image->rgba;
  // Quantising keeps each channel within 5 bits of precision.
  ASSERT_EQ(rgba.size(), first.size());
  int far_from_first = 0;
  // Five bits split 256 values into steps of 8, so a channel may be off by up to 8. The size
  // assertion above keeps first[i] in range.
  for (std::size_t i = 0; i < rgba.size(); ++i) far_from_first += std::abs(int(rgba[i]) - int(first[i])) > 8;
  EXPECT_EQ(far_from_first, 0);
}

TEST(ImageDecode, FilesOfOtherFormatsNamedAsOursAreRefusedWhateverTheExtension) {
  // Passes the address of a fresh vector to the writer, which hands it on to stb as the context
  // that append fills.
  auto to_bytes = [](auto write) {
    std::vector<std::uint8_t> out;
    write(&out);
    return out;
  };
  const auto rgba = pattern_rgba(8, 8);
  const std::vector<float> hdr_pixels(8 * 8 * 3, 0.5f);
  std::vector<std::uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                   3,   0,   0,   0,   8, 0, 0, 0, 8, 0, 8, 0, 3};
  // The 26 bytes above form a header for three 8-bit channels of 8 x 8. The zeros added here leave
  // room for its 192 samples.
  psd.resize(psd.size() + 16 + 8 * 8 * 3, 0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"TGA", to_bytes([&](auto* out) { stbi_write_tga_to_func(append, out, 8, 8, 4, rgba.data()); })},
      {"Radiance HDR", to_bytes([&](auto* out) { stbi_write_hdr_to_func(append, out, 8, 8, 3, hdr_pixels.data()); })},
      {"Photoshop", psd},
      {"PNM",
       [] {
         // A plain-text PPM header for 8 x 8 pixels with a maximum of 255, followed by 192 raw
         // sample bytes.
         std::string text = "P6\n8 8\n255\n" + std::string(8 * 8 * 3, '\x40');
         return std::vector<std::uint8_t>(text.begin(), text.end());
       }()},
  };
  for (const Case& c : cases) {
    for (const char* name : {"picture.png", "picture.jpg", "picture.bmp", "picture.gif", "picture.webp"}) {
      SCOPED_TRACE(std::string(c.name) + " as " + name);
      EXPECT_FALSE(decode_image_file_bytes(c.bytes, name, PICKED_IMAGE_LIMITS));
      EXPECT_FALSE(decode_image_bytes(c.bytes, TEXTURE_IMAGE_LIMITS));
    }
  }
}

TEST(ImageDecode, APixelCapRefusesAPictureWhateverItsLayout) {
  // The cases stay far below the first three numbers; the largest needs 4,004,000 bytes as RGBA.
  // That leaves the 1,000,000 to decide: 1000 x 1000 just fits, and 1000 x 1001 is refused even as
  // one-byte grey.
  const ImageLimits capped{8192, 8192, 400'000'000, 1'000'000};
  struct Case {
    int w, h, comp;
    bool decodes;
  };
  for (const Case& c : {Case{1000, 1000, 1, true}, Case{1000, 1001, 1, false}, Case{1001, 1000, 4, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::vector<std::uint8_t> pixels(std::size_t(c.w) * c.h * c.comp, 90);
    EXPECT_EQ(decode_image_bytes(png(c.w, c.h, c.comp, pixels), capped).has_value(), c.decodes);
  }
}
