// The chunk format of encoded video: an encoded frame is cut into at most six
// pieces of at most 480,000 bytes, each sent as one media frame behind an
// 11-byte header (kind, "KS", version, key flag, index, count, frame id LE).
// The receiving side sees the header without its kind byte and puts the
// pieces together again, checking every rule before it trusts a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

constexpr std::size_t VIDEO_CHUNK_HEADER_BYTES = 11;
constexpr std::size_t VIDEO_CHUNK_PAYLOAD_MAX = 480'000;  // bytes of frame per chunk
constexpr std::size_t VIDEO_CHUNKS_MAX = 6;               // chunks per frame
constexpr std::size_t ENCODED_FRAME_MAX = VIDEO_CHUNK_PAYLOAD_MAX * VIDEO_CHUNKS_MAX;
constexpr std::uint8_t VIDEO_CHUNK_VERSION = 0x03;
constexpr std::uint8_t MEDIA_KIND_SCREEN = 0x02;
constexpr std::uint8_t MEDIA_KIND_CAMERA = 0x04;

// One frame out of the encoder: Annex B bytes (each NAL unit behind 00 00 00 01).
struct EncodedFrame {
  std::vector<std::uint8_t> bytes;
  std::uint32_t frame_id = 0;  // 1 for the first frame of an encoder
  std::uint32_t width = 0, height = 0;
  bool key = false;  // an IDR frame
};

// How many chunks a frame of `length` bytes takes (0 for an empty frame).
std::size_t video_chunk_count(std::size_t length);

// One outgoing chunk: the header (kind 0x02) and `piece`.
std::vector<std::uint8_t> build_video_chunk(const EncodedFrame& frame, std::uint8_t count, std::uint8_t index,
                                            std::span<const std::uint8_t> piece);

// Every chunk of a frame, in order, with `kind` as the first byte; empty when
// the frame is empty or larger than six chunks.
std::vector<std::vector<std::uint8_t>> split_video_frame(const EncodedFrame& frame, std::uint8_t kind);

// A whole frame put together from its chunks.
struct AssembledFrame {
  std::span<const std::uint8_t> bytes;  // valid until the next chunk is added
  bool key = false;
};

// The reassembly state of one receiving decoder. `decoder_reset` tells the
// caller that the stream broke: its decoder must go and the next key frame
// starts it again.
class ChunkAssembler {
 public:
  struct Result {
    bool decoder_reset = false;           // discard the decoder (before decoding `frame`)
    std::optional<AssembledFrame> frame;  // a complete frame that starts with a start code
  };
  // `data` is a chunk as received: the header without its kind byte, then the payload.
  Result add(std::int64_t sender, std::span<const std::uint8_t> data);

 private:
  std::vector<std::uint8_t> buffer_;
  std::int64_t sender_ = 0;
  std::uint32_t frame_id_ = 0;
  bool key_ = false;
  std::uint32_t received_ = 0;
  std::uint32_t count_ = 0;
};

// Whether `data` (as received) is a chunk that passes the header checks.
bool is_video_chunk(std::span<const std::uint8_t> data);
