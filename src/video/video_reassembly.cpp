#include "video/video_reassembly.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>

#include "media/image_decode.h"

namespace {
constexpr std::uint32_t JPEG_MAX_WIDTH = 1920, JPEG_MAX_HEIGHT = 1080;
constexpr std::uint64_t JPEG_MAX_DECODER_BYTES = 20'000'000;
}  // namespace

RgbaImage i420_to_rgba(const I420Picture& p) {
  RgbaImage out;
  out.width = int(p.width);
  out.height = int(p.height);
  out.rgba.resize(std::size_t(p.width) * p.height * 4);
  // libyuv names formats by their 32-bit word: its ABGR is R, G, B, A in memory.
  libyuv::I420ToABGR(p.y(), int(p.width), p.u(), int(p.chroma_width()), p.v(), int(p.chroma_width()), out.rgba.data(),
                     int(p.width) * 4, int(p.width), int(p.height));
  return out;
}

I420Picture rgba_to_i420(const RgbaImage& image) {
  I420Picture out;
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < std::size_t(image.width) * std::size_t(image.height) * 4)
    return out;
  out.resize(std::uint32_t(image.width), std::uint32_t(image.height));
  const int cw = int(out.chroma_width());
  libyuv::ABGRToI420(image.rgba.data(), image.width * 4, out.y(), image.width, out.u(), cw, out.v(), cw, image.width,
                     image.height);
  return out;
}

std::optional<I420Picture> reassemble_video_chunk(VideoReassembly& state, std::int64_t sender,
                                                  std::span<const std::uint8_t> data, bool wanted) {
  if (data.size() < 2) return std::nullopt;
  if (data.size() <= VIDEO_JPEG_MAX_BYTES && data[0] == 0xFF && data[1] == 0xD8) {
    if (!wanted) return std::nullopt;
    ImageLimits limits;
    limits.max_width = JPEG_MAX_WIDTH;
    limits.max_height = JPEG_MAX_HEIGHT;
    limits.max_decoded_bytes = JPEG_MAX_DECODER_BYTES;
    auto image = decode_image_bytes(data, limits);
    // A whole picture obeys the same smallest side as a decoded stream.
    if (!image || image->width < int(VIDEO_PICTURE_MIN_SIDE) || image->height < int(VIDEO_PICTURE_MIN_SIDE))
      return std::nullopt;
    I420Picture picture = rgba_to_i420(*image);
    if (!picture.complete()) return std::nullopt;
    return picture;
  }
  ChunkAssembler::Result result = state.chunks.add(sender, data);
  if (result.decoder_reset) state.decoder.reset();
  if (!result.frame) return std::nullopt;
  if (!state.decoder) {
    if (!result.frame->key) return std::nullopt;  // the stream waits for a key frame
    auto decoder = std::make_unique<H264Decoder>();
    if (!decoder->open()) return std::nullopt;
    state.decoder = std::move(decoder);
  }
  std::optional<I420Picture> picture;
  if (!state.decoder->decode(result.frame->bytes, picture, wanted)) {
    state.decoder.reset();
    return std::nullopt;
  }
  if (!picture) return std::nullopt;
  if (picture->width < VIDEO_PICTURE_MIN_SIDE || picture->width > VIDEO_PICTURE_MAX_WIDTH ||
      picture->height < VIDEO_PICTURE_MIN_SIDE || picture->height > VIDEO_PICTURE_MAX_HEIGHT) {
    state.decoder.reset();
    return std::nullopt;
  }
  if (!wanted) return std::nullopt;
  return picture;
}
