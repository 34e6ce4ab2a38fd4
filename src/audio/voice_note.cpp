/*
 * Packs mono 20 ms Opus packets into an Ogg file held in memory, decodes such a file back to float
 * samples, and converts short PCM WAV files into it. Writing submits packets to one libogg stream
 * and closes pages at fixed points. Reading pulls packets one at a time through a reader that
 * accepts a single logical stream: first the identification header, then the tags, then audio. The
 * WAV path reads through libsndfile callbacks over the byte span, resamples to 48 kHz mono,
 * encodes and ends in the same writer. Failures come back as text inside the Outcome.
 */
#include "audio/voice_note.h"

#include <ogg/ogg.h>
#include <opus.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int RATE = 48000;
constexpr int FRAME = 960;
// 8 bytes of magic, 1 version, 1 channel count, 2 pre-skip, 4 input rate, 2 output gain and 1
// mapping family make 19.
constexpr std::size_t OPUS_HEAD_SIZE = 19;

const char* const BAD_SIZE = "Недопустимый размер записи";
const char* const NO_SOUND = "Нет звука";
const char* const NEED_MONO = "Нужна запись Opus mono";
const char* const NO_TAGS = "Нет заголовка";
const char* const UNKNOWN_FORMAT = "Неизвестный формат";
const char* const DAMAGED = "Повреждённая запись";
const char* const TOO_LONG = "Слишком длинная запись";
const char* const EMPTY = "Пустая запись";
const char* const NEED_PCM16 = "Нужен 16-битный PCM WAV с одним или двумя каналами";
const char* const BAD_LENGTH = "Звук длительностью от 0,1 до 5 секунд";
const char* const OGG_WRITE_FAILED = "Ogg: не удалось записать пакет";
const char* const OGG_LOST_SYNC = "Ogg: повреждённая страница";
const char* const OGG_GAP = "Ogg: пропуск в потоке";
const char* const WAV_SHORT_READ = "WAV: данные обрываются";

// Low byte first, as the Opus headers require on whatever machine this runs: 312 (0x0138) becomes
// 0x38, 0x01.
void put_u16(NoteBytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(NoteBytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

NoteBytes opus_head() {
  NoteBytes h{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1};
  put_u16(h, VOICE_NOTE_PRE_SKIP);
  put_u32(h, RATE);
  put_u16(h, 0);
  h.push_back(0);
  return h;
}

// Both counts are 32-bit little-endian. The vendor length leaves out the terminating zero of the
// literal, and the final zero says that no user comments follow.
NoteBytes opus_tags() {
  NoteBytes t{'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
  const char vendor[] = "Kestrune";
  put_u32(t, sizeof vendor - 1);
  t.insert(t.end(), vendor, vendor + sizeof vendor - 1);
  put_u32(t, 0);
  return t;
}

// Owns the heap buffers inside the libogg state. Copying is disabled because two destructors would
// free the same buffers, and a failed init leaves ready false so that nothing is cleared.
struct OggStream {
  ogg_stream_state state{};
  int serial = 0;
  bool ready = false;
  explicit OggStream(int serial_number) : serial(serial_number) { ready = ogg_stream_init(&state, serial_number) == 0; }
  ~OggStream() {
    if (ready) ogg_stream_clear(&state);
  }
  OggStream(const OggStream&) = delete;
  OggStream& operator=(const OggStream&) = delete;
};

// The page points into memory of the libogg stream, so its bytes are copied out before the next
// call on that stream.
void append_page(NoteBytes& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// Closes the pages of everything submitted so far. Only a full segment
// table splits them: the fill limit is set above what 255 segments can hold,
// so libogg's own 4 KB page size never applies.
constexpr int PAGE_FILL_LIMIT = 255 * 255 + 1;
// One flush can give several pages. A packet of 1400 bytes takes 6 segment entries, so 50 of them
// need 300, more than the 255 of one page, and the loop goes round again for the rest.
void flush_pages(OggStream& stream, NoteBytes& out) {
  ogg_page page;
  while (ogg_stream_flush_fill(&stream.state, &page, PAGE_FILL_LIMIT) != 0) append_page(out, page);
}

// The const_cast only satisfies the C interface: libogg copies the bytes into its own stream
// buffer, so the caller's data is neither changed nor needed after the call.
bool submit(OggStream& stream, const NoteBytes& data, bool bos, bool eos, std::int64_t granule, std::int64_t number) {
  ogg_packet packet{};
  packet.packet = const_cast<unsigned char*>(data.data());
  packet.bytes = static_cast<long>(data.size());
  packet.b_o_s = bos ? 1 : 0;
  packet.e_o_s = eos ? 1 : 0;
  packet.granulepos = granule;
  packet.packetno = number;
  return ogg_stream_packetin(&stream.state, &packet) == 0;
}

// Packets of one logical stream: the stream of the file's first packet. A
// note is one stream; once it has given a packet, a page of another serial
// ends the reading with a packet marked foreign (never parsed), and before
// that a new serial replaces the empty stream. Either way a file of many tiny
// streams holds one stream state at a time, not one per serial.
class OggPacketReader {
 public:
  // Copies the whole file into libogg's buffer up front, so next() never waits for more input and
  // no longer touches the caller's span.
  explicit OggPacketReader(std::span<const std::uint8_t> file) {
    ogg_sync_init(&sync_);
    if (char* buffer = ogg_sync_buffer(&sync_, static_cast<long>(file.size()))) {
      std::memcpy(buffer, file.data(), file.size());
      ogg_sync_wrote(&sync_, static_cast<long>(file.size()));
    }
  }
  ~OggPacketReader() { ogg_sync_clear(&sync_); }
  OggPacketReader(const OggPacketReader&) = delete;
  OggPacketReader& operator=(const OggPacketReader&) = delete;

  struct Packet {
    // A view into the stream state's memory, valid only until the following call to next().
    std::span<const std::uint8_t> data;
    bool last_of_stream = false;
    bool foreign = false;  // the first page of another logical stream
  };

  // A packet, none at the end of the stream, or an error text.
  std::variant<std::optional<Packet>, std::string> next() {
    // Each round first drains packets from the page already taken in, and only then fetches
    // another page. A packet that continues over a page boundary comes out after the later page is
    // in.
    for (;;) {
      if (stream_ && has_page_) {
        ogg_packet packet;
        int got = ogg_stream_packetout(&stream_->state, &packet);
        if (got < 0) return std::string(OGG_GAP);
        if (got > 0) {
          started_ = true;
          return std::optional<Packet>(Packet{
              std::span<const std::uint8_t>(packet.packet, static_cast<std::size_t>(std::max(packet.bytes, 0L))),
              packet.e_o_s != 0});
        }
        has_page_ = false;
      }
      // Reached on the round after a page of another serial was seen. The flag is not reset, so
      // further calls give the foreign marker again.
      if (ended_) return std::optional<Packet>(Packet{{}, false, true});
      ogg_page page;
      int got = ogg_sync_pageout(&sync_, &page);
      // A negative result means bytes had to be skipped to find a page, so junk before or between
      // pages is refused instead of passed over.
      if (got < 0) return std::string(OGG_LOST_SYNC);
      if (got == 0) return std::optional<Packet>();
      const int serial = ogg_page_serialno(&page);
      if (!stream_ || (!started_ && serial != stream_->serial)) stream_ = std::make_unique<OggStream>(serial);
      if (serial != stream_->serial) {
        ended_ = true;
        continue;
      }
      if (!stream_->ready || ogg_stream_pagein(&stream_->state, &page) != 0) return std::string(OGG_LOST_SYNC);
      has_page_ = true;
    }
  }

 private:
  ogg_sync_state sync_{};
  std::unique_ptr<OggStream> stream_;
  bool has_page_ = false;
  bool started_ = false;  // the stream has given a packet
  bool ended_ = false;
};

struct DecoderDeleter {
  void operator()(OpusDecoder* d) const { opus_decoder_destroy(d); }
};
struct EncoderDeleter {
  void operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
};

// ---- libsndfile over a byte span ----

struct MemoryFile {
  // The position stays within 0..size: mem_seek clamps it and mem_read advances it by no more than
  // what is left. That keeps the remaining length in mem_read from going negative.
  std::span<const std::uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t mem_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
// A target outside the data is pulled to the nearest end: in 100 bytes, SEEK_END with offset 20
// gives 100. A whence other than SEEK_CUR and SEEK_END counts from the start.
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t size = static_cast<sf_count_t>(f->bytes.size());
  sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? size : 0;
  f->position = std::clamp<sf_count_t>(base + offset, 0, size);
  return f->position;
}
sf_count_t mem_read(void* out, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t left = static_cast<sf_count_t>(f->bytes.size()) - f->position;
  sf_count_t n = std::clamp<sf_count_t>(count, 0, left);
  if (n > 0) std::memcpy(out, f->bytes.data() + f->position, static_cast<std::size_t>(n));
  f->position += n;
  return n;
}
// Present only to fill the callback table; the file is opened with SFM_READ.
sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t mem_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

// The head and the tags each get a page of their own, as Ogg Opus demands, and audio pages follow.
// With 120 packets the audio pages close after packets 50, 100 and 120, and the last packet
// carries the end-of-stream mark.
Outcome<NoteBytes> write_ogg_opus(std::span<const NoteBytes> packets) {
  OggStream stream(VOICE_NOTE_SERIAL);
  if (!stream.ready) return {std::string(OGG_WRITE_FAILED)};
  NoteBytes out;
  if (!submit(stream, opus_head(), true, false, 0, 0)) return {std::string(OGG_WRITE_FAILED)};
  flush_pages(stream, out);
  if (!submit(stream, opus_tags(), false, false, 0, 1)) return {std::string(OGG_WRITE_FAILED)};
  flush_pages(stream, out);
  const std::size_t count = packets.size();
  for (std::size_t n = 1; n <= count; ++n) {
    const bool last = n == count;
    // The granule position counts 48 kHz samples up to the end of this packet, pre-skip included.
    // Packet 50 gets granule 48000 and number 51, since the two headers took numbers 0 and 1.
    if (!submit(stream, packets[n - 1], false, last, static_cast<std::int64_t>(n) * FRAME,
                static_cast<std::int64_t>(n) + 1))
      return {std::string(OGG_WRITE_FAILED)};
    if (last || n % VOICE_NOTE_PACKETS_PER_PAGE == 0) flush_pages(stream, out);
  }
  return {std::move(out)};
}

Outcome<std::vector<float>> read_ogg_opus(std::span<const std::uint8_t> file, int max_seconds) {
  using Result = Outcome<std::vector<float>>;
  if (file.empty() || file.size() > VOICE_NOTE_MAX_BYTES) return {std::string(BAD_SIZE)};
  OggPacketReader reader(file);

  auto first = reader.next();
  if (auto* e = std::get_if<std::string>(&first)) return {*e};
  auto& head = std::get<0>(first);
  // There is no foreign check here because the reader marks a packet foreign only after the stream
  // has given one.
  if (!head) return {std::string(NO_SOUND)};
  const auto h = head->data;
  // The exact size is tested first, which keeps the fixed indices in range. The remaining tests
  // ask for version 1, one channel and mapping family 0; the stored input rate and gain are not
  // looked at.
  if (h.size() != OPUS_HEAD_SIZE || std::memcmp(h.data(), "OpusHead", 8) != 0 || h[8] != 1 || h[9] != 1 || h[18] != 0)
    return {std::string(NEED_MONO)};
  // Taken from the file, not from the constant the writer uses: bytes 0x38, 0x01 give 56 + 256 =
  // 312.
  const std::size_t pre_skip = static_cast<std::size_t>(h[10]) | static_cast<std::size_t>(h[11]) << 8;

  auto second = reader.next();
  if (auto* e = std::get_if<std::string>(&second)) return {*e};
  auto& tags = std::get<0>(second);
  if (!tags) return {std::string(NO_TAGS)};
  if (tags->foreign || tags->data.size() < 8 || std::memcmp(tags->data.data(), "OpusTags", 8) != 0)
    return {std::string(UNKNOWN_FORMAT)};

  int err = OPUS_OK;
  std::unique_ptr<OpusDecoder, DecoderDeleter> decoder(opus_decoder_create(RATE, 1, &err));
  if (!decoder || err != OPUS_OK) return {std::string(opus_strerror(err))};
  // Counts decoded samples before the pre-skip is removed. Five seconds allow 240,000 samples,
  // exactly 250 packets, and a negative maximum becomes 0.
  const std::size_t limit = static_cast<std::size_t>(std::max(max_seconds, 0)) * RATE;

  std::vector<float> samples;
  std::array<float, FRAME> buffer;
  for (;;) {
    auto next = reader.next();
    if (auto* e = std::get_if<std::string>(&next)) return {*e};
    auto& packet = std::get<0>(next);
    if (!packet) break;
    // An empty packet must not reach the decoder, because libopus takes one as a lost packet and
    // invents sound for it.
    if (packet->foreign || packet->data.empty() || packet->data.size() > VOICE_NOTE_MAX_PACKET)
      return {std::string(DAMAGED)};
    buffer.fill(0.0f);
    int got = opus_decode_float(decoder.get(), packet->data.data(), static_cast<opus_int32>(packet->data.size()),
                                buffer.data(), FRAME, 0);
    if (got < 0) return {std::string(opus_strerror(got))};
    if (got != FRAME || samples.size() + FRAME > limit) return {std::string(TOO_LONG)};
    // Decoded floats can exceed full scale, and clamp would let a NaN through, so non-finite
    // values become silence first.
    for (float x : buffer) samples.push_back(std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f);
    if (packet->last_of_stream) break;
  }
  // Also catches a file with headers but no audio, where both sides may be 0. Past this test the
  // erase stays in range and leaves at least one sample.
  if (pre_skip >= samples.size()) return {std::string(EMPTY)};
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(pre_skip));
  return Result{std::move(samples)};
}

// The phase is the place of the next output sample between the previous input g and the current
// input h, in input samples. At 24 kHz the step is 0.5, so inputs a, b give 0, a/2, a, (a+b)/2. At
// 96 kHz the step is 2, so every other input passes without output. Samples of an incomplete last
// frame are ignored.
std::vector<float> resample_to_48k(std::span<const std::int16_t> interleaved, int channels, int rate) {
  std::vector<float> out;
  if (channels <= 0 || rate <= 0) return out;
  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  out.reserve(static_cast<std::size_t>(static_cast<double>(frames) * RATE / rate) + 2);
  const double step = static_cast<double>(rate) / RATE;
  double phase = 0.0;
  float g = 0.0f;
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += interleaved[f * static_cast<std::size_t>(channels) + c];
    const float h = sum / (static_cast<float>(channels) * 32768.0f);
    while (phase < 1.0) {
      out.push_back(static_cast<float>(phase) * (h - g) + g);
      phase += step;
    }
    phase -= 1.0;
    g = h;
  }
  return out;
}

Outcome<NoteBytes> import_wav_sound(std::span<const std::uint8_t> wav) {
  // Declared before the file handle and so destroyed after it; the handle's callbacks work on this
  // object until it is closed.
  MemoryFile memory{wav, 0};
  SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &memory));
  if (!file) return {std::string(sf_strerror(nullptr))};
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || subtype != SF_FORMAT_PCM_16 || info.channels < 1 ||
      info.channels > 2 || info.samplerate < 8000 || info.samplerate > 192'000)
    return {std::string(NEED_PCM16)};
  const sf_count_t frames = info.frames;
  // Checked before the buffer is allocated, so the announced frame count cannot ask for more than
  // 5 s. At 44.1 kHz the accepted range is 4410 to 220,500 frames.
  if (frames > static_cast<sf_count_t>(info.samplerate) * 5 || frames < info.samplerate / 10)
    return {std::string(BAD_LENGTH)};

  std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * static_cast<std::size_t>(info.channels));
  sf_count_t got = sf_readf_short(file.get(), pcm.data(), frames);
  if (got != frames) {
    const char* text = sf_error(file.get()) != SF_ERR_NO_ERROR ? sf_strerror(file.get()) : WAV_SHORT_READ;
    return {std::string(text)};
  }

  std::vector<float> samples = resample_to_48k(pcm, info.channels, info.samplerate);
  // One sample over 240,000 would make the padding below add a 251st packet, which read_ogg_opus
  // refuses for a limit of 5 s.
  if (samples.size() > IMPORTED_SOUND_MAX_SAMPLES) samples.resize(IMPORTED_SOUND_MAX_SAMPLES);
  // Opus takes only whole frames, so the tail is filled with silence: 5000 samples become 6
  // frames, 5760 samples.
  samples.resize((samples.size() + FRAME - 1) / FRAME * FRAME, 0.0f);

  int err = OPUS_OK;
  std::unique_ptr<OpusEncoder, EncoderDeleter> encoder(opus_encoder_create(RATE, 1, OPUS_APPLICATION_AUDIO, &err));
  if (!encoder || err != OPUS_OK) return {std::string(opus_strerror(err))};
  if (int e = opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(IMPORTED_SOUND_BITRATE)); e != OPUS_OK)
    return {std::string(opus_strerror(e))};
  std::vector<NoteBytes> packets;
  std::array<std::uint8_t, VOICE_NOTE_MAX_PACKET> buffer;
  for (std::size_t at = 0; at < samples.size(); at += FRAME) {
    // The buffer size caps a packet at the 1400 bytes that read_ogg_opus accepts. At 64 kbit/s a
    // 20 ms packet averages 160 bytes, far below that.
    opus_int32 n = opus_encode_float(encoder.get(), samples.data() + at, FRAME, buffer.data(),
                                     static_cast<opus_int32>(buffer.size()));
    if (n < 0) return {std::string(opus_strerror(n))};
    packets.emplace_back(buffer.begin(), buffer.begin() + n);
  }
  return write_ogg_opus(packets);
}
