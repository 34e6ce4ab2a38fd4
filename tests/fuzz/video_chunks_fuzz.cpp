// libFuzzer target for what other people's video can bring: a run of chunks
// from two senders (and whole-JPEG look-alikes) through the chunk reader and
// the H.264 decoder. The reader's promises are checked on the way: a whole
// frame starts with a start code and fits six chunks, and a picture handed
// out has the size the decoder is allowed to give.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "media/image_decode.h"
#include "video/video_reassembly.h"

// JPEG pictures are the image decoders' own target; here they decode to nothing.
std::optional<RgbaImage> decode_image_bytes(std::span<const std::uint8_t>, const ImageLimits&,
                                            std::optional<ImageFormat>) {
  return std::nullopt;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Records: one byte of sender and flags, two bytes of length, the chunk.
  static VideoReassembly state;
  ChunkAssembler assembler;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const std::uint8_t flags = data[at];
    const std::size_t length = std::size_t(data[at + 1]) | std::size_t(data[at + 2]) << 8;
    at += 3;
    const std::size_t n = std::min(length, size - at);
    std::span<const std::uint8_t> chunk(data + at, n);
    at += n;
    const std::int64_t sender = (flags & 1) ? -3 : 5;
    auto result = assembler.add(sender, chunk);
    if (result.frame) {
      const auto bytes = result.frame->bytes;
      if (bytes.size() < 4 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 1) std::abort();
      if (bytes.size() > ENCODED_FRAME_MAX) std::abort();
    }
    if (auto picture = reassemble_video_chunk(state, sender, chunk, (flags & 2) != 0)) {
      if (picture->width < 16 || picture->height < 16 || picture->width > 3840 || picture->height > 2160) std::abort();
      if (!picture->complete() || picture->planes.size() != picture->byte_size()) std::abort();
      if ((flags & 2) == 0) std::abort();  // a frame nobody shows is never converted
    }
  }
  return 0;
}
