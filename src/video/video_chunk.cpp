/*
 * Cuts encoded frames into chunks for sending and joins received chunks into frames. On the way
 * out split_video_frame has build_video_chunk put a header before each piece; on the way in
 * ChunkAssembler::add lets is_video_chunk check the header and then appends the payload. Chunks
 * must arrive in order: nothing is reordered or asked for again, and a gap is reported as a
 * decoder reset.
 */
#include "video/video_chunk.h"

#include <algorithm>

namespace {
constexpr std::size_t RECEIVED_HEADER_BYTES = VIDEO_CHUNK_HEADER_BYTES - 1;  // the kind byte was taken off
constexpr std::size_t RECEIVED_CHUNK_MAX = RECEIVED_HEADER_BYTES + VIDEO_CHUNK_PAYLOAD_MAX;

// Each byte is widened before its shift: a plain uint8_t would become a signed int, which a top
// byte of 128 or more overflows. Bytes 01 02 00 00 give 513.
std::uint32_t read_u32_le(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
}  // namespace

std::size_t video_chunk_count(std::size_t length) {
  // Rounds up: 480,000 bytes take one chunk, 480,001 take two.
  return (length + VIDEO_CHUNK_PAYLOAD_MAX - 1) / VIDEO_CHUNK_PAYLOAD_MAX;
}

std::vector<std::uint8_t> build_video_chunk(const EncodedFrame& frame, std::uint8_t count, std::uint8_t index,
                                            std::span<const std::uint8_t> piece) {
  std::vector<std::uint8_t> out(VIDEO_CHUNK_HEADER_BYTES + piece.size());
  const std::uint32_t id = frame.frame_id;
  // The receiver's offsets are one lower: the key flag is byte 4 here and d[3] there, the id
  // starts at 7 here and at 6 there.
  const std::uint8_t header[VIDEO_CHUNK_HEADER_BYTES] = {MEDIA_KIND_SCREEN,
                                                         'K',
                                                         'S',
                                                         VIDEO_CHUNK_VERSION,
                                                         std::uint8_t(frame.key ? 1 : 0),
                                                         index,
                                                         count,
                                                         std::uint8_t(id),
                                                         std::uint8_t(id >> 8),
                                                         std::uint8_t(id >> 16),
                                                         std::uint8_t(id >> 24)};
  std::copy(std::begin(header), std::end(header), out.begin());
  std::copy(piece.begin(), piece.end(), out.begin() + VIDEO_CHUNK_HEADER_BYTES);
  return out;
}

std::vector<std::vector<std::uint8_t>> split_video_frame(const EncodedFrame& frame, std::uint8_t kind) {
  std::vector<std::vector<std::uint8_t>> chunks;
  const std::size_t n = video_chunk_count(frame.bytes.size());
  // At most six chunks, so the casts of n and i to one byte below lose nothing.
  if (n == 0 || n > VIDEO_CHUNKS_MAX) return chunks;
  std::span<const std::uint8_t> all(frame.bytes);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t begin = i * VIDEO_CHUNK_PAYLOAD_MAX;
    // The last piece is the rest: 1,000,000 bytes become 480,000, 480,000 and 40,000.
    const std::size_t end = std::min(begin + VIDEO_CHUNK_PAYLOAD_MAX, all.size());
    chunks.push_back(build_video_chunk(frame, std::uint8_t(n), std::uint8_t(i), all.subspan(begin, end - begin)));
    // build_video_chunk wrote the screen kind; a camera frame needs its own.
    chunks.back()[0] = kind;
  }
  return chunks;
}

bool is_video_chunk(std::span<const std::uint8_t> d) {
  // The size comes first because the bytes are indexed next. At least one payload byte is
  // required.
  if (d.size() < RECEIVED_HEADER_BYTES + 1 || d.size() > RECEIVED_CHUNK_MAX) return false;
  if (d[0] != 'K' || d[1] != 'S' || d[2] != VIDEO_CHUNK_VERSION) return false;
  const std::uint8_t index = d[4], count = d[5];
  // index < count also refuses a count of 0.
  return count <= VIDEO_CHUNKS_MAX && index < count;
}

ChunkAssembler::Result ChunkAssembler::add(std::int64_t sender, std::span<const std::uint8_t> d) {
  Result result;
  if (!is_video_chunk(d)) return result;  // malformed: ignored, the frame in progress stays
  const std::uint32_t index = d[4], count = d[5];
  const std::uint32_t id = read_u32_le(&d[6]);
  // Index 0 starts a new frame whatever came before, which is how the stream recovers. The id
  // comparison wraps, so 0 may follow 0xFFFFFFFF.
  if (index == 0) {
    // A gap before this frame (another sender, a skipped id, an unfinished
    // frame) breaks the reference chain: decoding resumes at a key frame.
    if (sender != sender_ || id != std::uint32_t(frame_id_ + 1) || received_ != count_) result.decoder_reset = true;
    sender_ = sender;
    frame_id_ = id;
    key_ = d[3] == 1;
    received_ = 0;
    count_ = count;
    buffer_.clear();
  } else if (sender != sender_ || id != frame_id_ || index != received_ || count != count_) {
    // The partial frame stays unfinished: if chunk 1 of 3 is lost, chunk 2 resets here and
    // received_ stays 1, so the next frame's first chunk resets too.
    result.decoder_reset = true;
    return result;
  }
  buffer_.insert(buffer_.end(), d.begin() + RECEIVED_HEADER_BYTES, d.end());
  ++received_;
  // A complete frame without a start code yields neither a frame nor a reset.
  if (received_ == count_ && buffer_.size() > 3 && buffer_[0] == 0 && buffer_[1] == 0 && buffer_[2] == 0 &&
      buffer_[3] == 1)
    result.frame = AssembledFrame{buffer_, key_};
  return result;
}
