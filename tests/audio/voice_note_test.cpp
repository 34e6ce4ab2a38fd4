/*
 * Checks that voice notes are written as mono Ogg Opus, that the reader accepts such files and
 * refuses others with the right message, and that WAV bytes are turned into such notes. Packets
 * from a test encoder go through the writer, and the result is judged by libogg page by page, by
 * outside tools and by the reader itself. Bad files are assembled packet by packet with libogg so
 * that each breaks a chosen rule. Tests that use files share fixed names in one directory per
 * process, so a file must be written again before it is read; they are skipped when their tool is
 * missing.
 */
#include "audio/voice_note.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <opus.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "audio_test_support.h"
#include "sound_tools.h"
#include "wav_file.h"

namespace {

using audio_test::TestEncoder;
using audio_test::tone;

// Makes one continuous tone: packet i starts at sample i * frame (packet 2 at 1920), so the sine
// has no jump at packet edges. A single encoder handles them all, because Opus carries state from
// packet to packet.
std::vector<NoteBytes> tone_packets(std::size_t count, double hz = 440.0, int frame = 960) {
  TestEncoder encoder;
  std::vector<NoteBytes> packets;
  for (std::size_t i = 0; i < count; ++i) packets.push_back(encoder.encode(tone(frame, hz, 0.3f, i * frame), frame));
  return packets;
}

// ASSERT can't be used in a function that returns a value, so a failed write is recorded here and
// the caller goes on with an empty file.
NoteBytes written(const std::vector<NoteBytes>& packets) {
  auto file = write_ogg_opus(packets);
  EXPECT_TRUE(file.ok());
  return file.ok() ? file.get() : NoteBytes{};
}

// What libogg reports for one page. packets_ended counts the packets that finish on the page, and
// granule is the position in 48 kHz samples after the last of them.
struct PageInfo {
  int packets_ended = 0;
  std::int64_t granule = 0;
  bool bos = false, eos = false;
  int serial = 0;
};

// Hands libogg the whole file at once and takes pages until it reports anything but 1. Running out
// of data and hitting damage both end the loop, so a damaged file yields just the pages before the
// damage. The page points into libogg's own buffer, hence the values are copied out before the
// next call.
std::vector<PageInfo> pages_of(const NoteBytes& file) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  std::memcpy(buffer, file.data(), file.size());
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  std::vector<PageInfo> pages;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1)
    pages.push_back({ogg_page_packets(&page), ogg_page_granulepos(&page), ogg_page_bos(&page) != 0,
                     ogg_page_eos(&page) != 0, ogg_page_serialno(&page)});
  ogg_sync_clear(&sync);
  return pages;
}

// A hand-built file: `head` and `tags` as the two header packets, then the
// packets, on streams chosen per packet.
NoteBytes custom_file(const NoteBytes& head, const NoteBytes& tags, const std::vector<NoteBytes>& audio,
                      bool end_of_stream = true, int audio_serial = 1) {
  // Two logical streams: `a` has serial 1 and carries the headers, while `b` is used for the audio
  // only when a different serial is asked for.
  ogg_stream_state a, b;
  ogg_stream_init(&a, 1);
  ogg_stream_init(&b, audio_serial);
  NoteBytes out;
  auto drain = [&](ogg_stream_state& s) {
    ogg_page page;
    // Flushing instead of waiting for a full page puts every packet on a page of its own, which
    // the header packets need in any case.
    while (ogg_stream_flush(&s, &page)) {
      out.insert(out.end(), page.header, page.header + page.header_len);
      out.insert(out.end(), page.body, page.body + page.body_len);
    }
  };
  auto put = [&](ogg_stream_state& s, const NoteBytes& data, bool bos, bool eos, std::int64_t granule, long no) {
    // libogg's packet struct wants a non-const pointer, but ogg_stream_packetin copies the bytes,
    // so the caller's data is left unchanged.
    ogg_packet p{const_cast<unsigned char*>(data.data()), static_cast<long>(data.size()), bos, eos, granule, no};
    ogg_stream_packetin(&s, &p);
    drain(s);
  };
  put(a, head, true, false, 0, 0);
  put(a, tags, false, false, 0, 1);
  ogg_stream_state& target = audio_serial == 1 ? a : b;
  // Positions count from the end of a packet: the first ends at 960, the second at 1920. Packet
  // numbers go on from 2 because the headers took 0 and 1. On a separate stream, the first audio
  // packet must also open that stream. Without audio, nothing marks the end.
  for (std::size_t i = 0; i < audio.size(); ++i)
    put(target, audio[i], audio_serial != 1 && i == 0, end_of_stream && i + 1 == audio.size(),
        static_cast<std::int64_t>(i + 1) * 960, static_cast<long>(i + 2));
  ogg_stream_clear(&a);
  ogg_stream_clear(&b);
  return out;
}


// The 19 bytes of an OpusHead packet, with multi-byte fields little-endian: the pre-skip 312 is
// 0x0138 and becomes 0x38, 0x01, and 0x80, 0xBB, 0, 0 is 48000. The arguments are the fields that
// the refusal cases below vary.
NoteBytes head_bytes(int channels = 1, int mapping = 0, std::uint16_t pre_skip = 312) {
  NoteBytes h{'O',
              'p',
              'u',
              's',
              'H',
              'e',
              'a',
              'd',
              1,
              static_cast<std::uint8_t>(channels),
              static_cast<std::uint8_t>(pre_skip),
              static_cast<std::uint8_t>(pre_skip >> 8),
              0x80,
              0xBB,
              0,
              0,
              0,
              0,
              static_cast<std::uint8_t>(mapping)};
  return h;
}
// The smallest valid comment header: the magic, a vendor string of length 0 and a comment count of
// 0, four bytes each.
const NoteBytes TAGS{'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 0, 0, 0, 0, 0, 0, 0, 0};

// Turns both outcomes into one string, so a table row can expect "ok" or an exact message.
std::string read_error(const NoteBytes& file, int max_seconds = 60) {
  auto r = read_ogg_opus(file, max_seconds);
  return r.ok() ? std::string("ok") : r.error();
}

}  // namespace

// ---- Writing: the layout the file has to have ----

TEST(VoiceNote, HeadersSitAloneOnTheirPagesAndAudioPagesCloseEverySecond) {
  // 120 packets of 20 ms make two header pages and audio pages of 50, 50 and 20 packets. The last
  // granule is 120 * 960 = 115,200, so the pre-skip is still included in the positions.
  NoteBytes file = written(tone_packets(120));
  auto pages = pages_of(file);
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_TRUE(pages[0].bos);
  EXPECT_EQ(pages[0].granule, 0);
  EXPECT_EQ(pages[1].granule, 0);
  EXPECT_EQ(pages[2].packets_ended, 50);
  EXPECT_EQ(pages[2].granule, 50 * 960);
  EXPECT_EQ(pages[3].granule, 100 * 960);
  EXPECT_EQ(pages[4].packets_ended, 20);
  EXPECT_EQ(pages[4].granule, 115'200);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].serial, 1);
    EXPECT_EQ(pages[i].eos, i == pages.size() - 1) << i;
  }
  // The identification and comment headers byte for byte.
  const std::uint8_t head[] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0x38, 0x01, 0x80, 0xBB, 0, 0, 0, 0, 0};
  // The packet starts at byte 28: 27 bytes of fixed page header and one lacing value, since 19
  // bytes fit a single segment.
  EXPECT_EQ(std::memcmp(file.data() + 28, head, sizeof head), 0);
}

TEST(VoiceNote, WithoutAudioOnlyTheTwoHeaderPagesAreWrittenAndNoneEndsTheStream) {
  // Writing no packets succeeds, but the result is no playable note: with no audio page there is
  // none to carry the end flag, and the reader calls it empty.
  NoteBytes file = written({});
  auto pages = pages_of(file);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_FALSE(pages[0].eos || pages[1].eos);
  EXPECT_EQ(read_error(file), "Пустая запись");
}

TEST(VoiceNote, LargePacketsOverflowingASegmentTableStartAnotherPage) {
  // 600-byte packets need three lacing values each: 50 of them do not fit 255.
  std::vector<NoteBytes> packets(60, NoteBytes(600, 0x5A));
  // Only the page layout is examined, so filler bytes do instead of real Opus. Four pages means
  // the two headers and at least two with audio.
  auto pages = pages_of(written(packets));
  ASSERT_GE(pages.size(), 4u);
  EXPECT_TRUE(pages.back().eos);
  EXPECT_EQ(pages.back().granule, 60 * 960);
}

// ---- Round trips through independent tools ----

TEST(VoiceNote, OpusToolsReadWrittenFilesAndAgreeOnTheirLength) {
  if (!sound_tools::have("opusinfo") || !sound_tools::have("opusdec"))
    GTEST_SKIP() << "opus-tools is missing (scripts/setup.sh installs it)";
  const auto dir = sound_tools::temp_dir();
  // The sizes sit around the page limit: a single packet, exactly one full page, one packet more,
  // and 3000 packets, which is the full 60 s the reader is allowed below.
  for (std::size_t n : {1u, 50u, 51u, 3000u}) {
    SCOPED_TRACE(n);
    NoteBytes file = written(tone_packets(n));
    const auto path = dir / "note.opus";
    sound_tools::write_file(path, file);
    auto info = sound_tools::run({"opusinfo", path.string()});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(info.output.find("WARNING"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("ERROR"), std::string::npos) << info.output;
    const auto raw = dir / "note.f32";
    auto dec = sound_tools::run({"opusdec", "--quiet", "--rate", "48000", "--float", path.string(), raw.string()});
    ASSERT_EQ(dec.status, 0) << dec.output;
    const std::size_t tool_samples = std::filesystem::file_size(raw) / sizeof(float);
    // The decoder drops the 312 pre-skip samples from the start, so one packet gives 960 - 312 =
    // 648 samples. Our reader must agree with the tool.
    EXPECT_EQ(tool_samples, n * 960 - 312);
    auto ours = read_ogg_opus(file, 60);
    ASSERT_TRUE(ours.ok()) << ours.error();
    EXPECT_EQ(ours.get().size(), tool_samples);
  }
}

TEST(VoiceNote, FilesMadeByOpusencAreReadWhenMonoTwentyMillisecondPackets) {
  if (!sound_tools::have("opusenc")) GTEST_SKIP() << "opus-tools is missing";
  const auto dir = sound_tools::temp_dir();
  const auto wav = dir / "tone.wav";
  audio_test::write_wav(wav.string(), tone(48000, 440.0, 0.3f));
  const auto opus = dir / "tone.opus";
  ASSERT_EQ(sound_tools::run({"opusenc", "--quiet", "--framesize", "20", wav.string(), opus.string()}).status, 0);
  auto read = read_ogg_opus(sound_tools::read_file(opus), 60);
  ASSERT_TRUE(read.ok()) << read.error();
  // The first and last 0.1 s are left out, where the codec is settling or the tone ends. The
  // tolerance is 1 % of 440 Hz.
  EXPECT_NEAR(sound_tools::tone_frequency(read.get(), 4800, read.get().size() - 4800), 440.0, 4.4);
  // opusenc's 10 ms packets are not voice messages.
  ASSERT_EQ(sound_tools::run({"opusenc", "--quiet", "--framesize", "10", wav.string(), opus.string()}).status, 0);
  EXPECT_EQ(read_error(sound_tools::read_file(opus)), "Слишком длинная запись");
}

// ---- Reading: what is refused, and why ----

TEST(VoiceNote, ReaderRefusesWhatIsNoMonoVoiceMessage) {
  const auto audio = tone_packets(60);
  TestEncoder stereo(2);
  std::vector<NoteBytes> stereo_packets{stereo.encode(tone(960, 440, 0.3f, 0, 2))};
  // One packet of 1920 samples, twice the length a voice note uses. The expected message is
  // libopus's own, for a packet that decodes to more than the room given.
  std::vector<NoteBytes> ms40;
  {
    TestEncoder e;
    ms40.push_back(e.encode(tone(1920, 440, 0.3f), 1920));
  }
  // All zeros, so there is no page in it either; the expected message still concerns the size,
  // which means the size is checked before any page is looked for.
  NoteBytes too_big(1'500'001, 0);
  NoteBytes not_ogg(64, 'x');
  // One file per rule, with "ok" for those that must pass. The length limit is inclusive: 250
  // packets are exactly 5 s, while 251 are 5.02 s and refused. A pre-skip of 960 * 60 = 57,600
  // equals the whole 60 packets and leaves no samples.
  struct Case {
    const char* name;
    NoteBytes file;
    int max_seconds;
    std::string error;
  } cases[] = {
      {"empty", {}, 60, "Недопустимый размер записи"},
      {"1,500,001 bytes", too_big, 60, "Недопустимый размер записи"},
      {"no pages at all", NoteBytes{}, 60, "Недопустимый размер записи"},
      {"stereo header", custom_file(head_bytes(2), TAGS, stereo_packets), 60, "Нужна запись Opus mono"},
      {"mapping family 1", custom_file(head_bytes(1, 1), TAGS, audio), 60, "Нужна запись Opus mono"},
      {"Vorbis-like first packet", custom_file(NoteBytes{1, 'v', 'o', 'r', 'b', 'i', 's'}, TAGS, audio), 60,
       "Нужна запись Opus mono"},
      {"header only", custom_file(head_bytes(), NoteBytes{}, {}), 60, "Неизвестный формат"},
      {"tags misspelt", custom_file(head_bytes(), NoteBytes{'O', 'p', 'u', 's', 'T', 'a', 'g', 'z'}, audio), 60,
       "Неизвестный формат"},
      {"audio on another serial", custom_file(head_bytes(), TAGS, audio, true, 7), 60, "Повреждённая запись"},
      {"55,555 empty pages of new streams", audio_test::empty_pages_of_new_streams(55'555), 60, "Нет звука"},
      {"empty audio packet", custom_file(head_bytes(), TAGS, {NoteBytes{}}), 60, "Повреждённая запись"},
      {"1401-byte packet", custom_file(head_bytes(), TAGS, {NoteBytes(1401, 0xFC)}), 60, "Повреждённая запись"},
      {"40 ms packets", custom_file(head_bytes(), TAGS, ms40), 60, opus_strerror(OPUS_BUFFER_TOO_SMALL)},
      {"pre-skip covers everything", custom_file(head_bytes(1, 0, 960 * 60), TAGS, audio), 60, "Пустая запись"},
      {"251 packets with 5 s", written(tone_packets(251)), 5, "Слишком длинная запись"},
      {"250 packets with 5 s", written(tone_packets(250)), 5, "ok"},
      {"no end-of-stream flag", custom_file(head_bytes(), TAGS, audio, false), 60, "ok"},
  };
  for (auto& c : cases) EXPECT_EQ(read_error(c.file, c.max_seconds), c.error) << c.name;
  // Here a refusal is required, but the wording is left open.
  EXPECT_NE(read_error(not_ogg), "ok");
}

TEST(VoiceNote, AFileOfExactlyTheLargestSizeIsStillRead) {
  NoteBytes file = written(tone_packets(50));
  // One second of audio is far below the limit, so this grows the file with zeros up to exactly
  // the allowed size.
  file.resize(VOICE_NOTE_MAX_BYTES, 0);  // trailing bytes after the last page
  auto r = read_ogg_opus(file, 60);
  // The padding is no page: the reader stops at the end-of-stream packet.
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.get().size(), 50u * 960 - 312);
}

TEST(VoiceNote, ReadingRandomDamageNeverCrashesAndNeverGivesWildSamples) {
  NoteBytes good = written(tone_packets(40));
  // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 400; ++round) {
    NoteBytes file = good;
    for (int k = 0; k < 1 + round % 7; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // The `| 1` keeps the mask from being zero, so each hit really changes its byte. One to
      // seven hits are made per round.
      file[seed % file.size()] ^= static_cast<std::uint8_t>(seed >> 24 | 1);
    }
    // Every fifth round also cuts the file at a pseudo-random length; the + 1 keeps at least one
    // byte.
    if (round % 5 == 0) file.resize(seed % file.size() + 1);
    auto r = read_ogg_opus(file, 60);
    // An error is a fine answer to damage. Only files that still decode have to give finite
    // samples within -1 to 1.
    if (!r.ok()) continue;
    for (float x : r.get()) ASSERT_TRUE(std::isfinite(x) && x >= -1.0f && x <= 1.0f);
  }
}

// ---- WAV import ----

namespace {
// Dividing by 32768 maps the full 16-bit range into -1 to just under 1. `pcm` is interleaved, so
// it holds frames * channels values. The file is overwritten on every call.
std::vector<std::uint8_t> wav_bytes(const std::vector<std::int16_t>& pcm, int channels, int rate) {
  std::vector<float> as_float(pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) as_float[i] = pcm[i] / 32768.0f;
  const auto path = sound_tools::temp_dir() / "made.wav";
  audio_test::write_wav(path.string(), as_float, channels, rate);
  return sound_tools::read_file(path);
}

std::string import_error(const std::vector<std::uint8_t>& wav) {
  auto r = import_wav_sound(wav);
  return r.ok() ? std::string("ok") : r.error();
}

// Splits the arguments at "synth" and puts the output path between the parts: {"-r", "44100",
// "synth", "2"} runs as sox -n -r 44100 <path> synth 2. An empty result means sox failed, so
// callers check for that first.
std::vector<std::uint8_t> sox_wav(const std::vector<std::string>& format_and_effects) {
  const auto path = sound_tools::temp_dir() / "sox.wav";
  // sox -n [output options] output synth ...: the output options come first.
  std::vector<std::string> ordered{"sox", "-n"};
  std::size_t split = 0;
  while (split < format_and_effects.size() && format_and_effects[split] != "synth") ++split;
  ordered.insert(ordered.end(), format_and_effects.begin(), format_and_effects.begin() + split);
  ordered.push_back(path.string());
  ordered.insert(ordered.end(), format_and_effects.begin() + split, format_and_effects.end());
  if (sound_tools::run(ordered).status != 0) return {};
  return sound_tools::read_file(path);
}
}  // namespace

TEST(WavImport, ASoxMadeStereoSineKeepsItsFrequencyThroughImportAndDecoding) {
  if (!sound_tools::have("sox")) GTEST_SKIP() << "sox is missing";
  // 44.1 kHz stereo makes the import both mix down and resample.
  auto wav = sox_wav({"-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", "synth", "2", "sine", "523.25"});
  ASSERT_FALSE(wav.empty());
  auto note = import_wav_sound(wav);
  ASSERT_TRUE(note.ok()) << note.error();
  auto samples = read_ogg_opus(note.get(), 5);
  ASSERT_TRUE(samples.ok()) << samples.error();
  // 2 s resample to 96,001 samples (the resampler starts from silence),
  // padded to 101 whole packets, less the pre-skip.
  EXPECT_EQ(samples.get().size(), 101u * 960 - 312);
  // The window ends at 90,000, well before the tone stops and the padding begins. A wrong
  // resampling ratio would shift the pitch beyond the 1 % allowed.
  EXPECT_NEAR(sound_tools::tone_frequency(samples.get(), 4800, 90000), 523.25, 5.23);
}

TEST(WavImport, FormatsBeyondSixteenBitPcmInOneOrTwoChannelsAreRefused) {
  if (!sound_tools::have("sox")) GTEST_SKIP() << "sox is missing";
  const std::string refused = "Нужен 16-битный PCM WAV с одним или двумя каналами";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"-r", "22050", "-c", "1", "-b", "8", "-e", "unsigned-integer", "synth", "1", "sine", "440"}, refused},
      {{"-r", "22050", "-c", "1", "-b", "24", "-e", "signed-integer", "synth", "1", "sine", "440"}, refused},
      {{"-r", "22050", "-c", "1", "-b", "32", "-e", "floating-point", "synth", "1", "sine", "440"}, refused},
      {{"-r", "22050", "-c", "3", "-b", "16", "-e", "signed-integer", "synth", "1", "sine", "440"}, refused},
      {{"-r", "22050", "-c", "2", "-b", "16", "-e", "signed-integer", "synth", "1", "sine", "440"}, "ok"},
      {{"-r", "96000", "-c", "1", "-b", "16", "-e", "signed-integer", "synth", "0.5", "sine", "440"}, "ok"},
  };
  for (auto& c : cases) {
    auto wav = sox_wav(c.args);
    ASSERT_FALSE(wav.empty());
    // args[5] is the value after "-b", so a failure names the bit depth.
    EXPECT_EQ(import_error(wav), c.error) << c.args[5];
  }
}

TEST(WavImport, LengthLimitsCountWholeFramesAtTheFileRate) {
  const std::string bad = "Звук длительностью от 0,1 до 5 секунд";
  // Both limits are inclusive: at 8 kHz, 800 frames are exactly 0.1 s and 799 fall short; at 48
  // kHz, 240,000 are exactly 5 s. The stereo rows tell frames from samples, since 4409 frames hold
  // 8818 values. The 7999 Hz row has a fitting length, so its rate alone is refused, with the
  // format message.
  struct Case {
    int rate, channels;
    std::size_t frames;
    std::string error;
  } cases[] = {
      {8000, 1, 799, bad},
      {8000, 1, 800, "ok"},
      {48000, 1, 240'000, "ok"},
      {48000, 1, 240'001, bad},
      {44100, 2, 4410, "ok"},
      {44100, 2, 4409, bad},
      {7999, 1, 8000, "Нужен 16-битный PCM WAV с одним или двумя каналами"},
      {192000, 2, 19200, "ok"},
  };
  for (auto& c : cases)
    EXPECT_EQ(import_error(wav_bytes(std::vector<std::int16_t>(c.frames * c.channels, 1000), c.channels, c.rate)),
              c.error)
        << c.rate << " Hz, " << c.frames << " frames";
}

TEST(WavImport, ChunksPaddingExtensibleAndTruncatedDataAreReadFromMemory) {
  // A hand-made file: a LIST chunk of odd size (padded by one byte) before
  // "fmt ", WAVE_FORMAT_EXTENSIBLE with the PCM sub-format, and a "data"
  // chunk whose declared size runs past the end of the file.
  std::vector<std::uint8_t> f;
  auto tag = [&](const char* t) { f.insert(f.end(), t, t + 4); };
  // WAV fields are little-endian, so the low byte goes first.
  auto u16 = [&](unsigned v) { f.push_back(v & 0xFF), f.push_back(v >> 8 & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const std::uint32_t frames = 4800;
  tag("RIFF");
  u32(0);  // fixed below
  tag("WAVE");
  tag("LIST");
  // The declared size covers "INFO" and 'x' but not the pad byte. A reader that doesn't skip the
  // pad would look for "fmt " one byte too early.
  u32(5);
  tag("INFO");
  f.push_back('x');
  f.push_back(0);  // pad byte of the odd chunk
  tag("fmt ");
  // 40 bytes: the 16 of a plain format chunk, 2 for the extension's size and the 22 of the
  // extension itself.
  u32(40);
  u16(0xFFFE);
  u16(1);
  u32(48000);
  u32(96000);
  u16(2);
  u16(16);
  u16(22);
  u16(16);
  u32(4);
  const std::uint8_t pcm_guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  f.insert(f.end(), pcm_guid, pcm_guid + 16);
  tag("data");
  u32(frames * 2 * 10);  // claims ten times what follows
  for (std::uint32_t i = 0; i < frames; ++i)
    u16(static_cast<std::uint16_t>(
        static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0))));
  // The RIFF size leaves out its own 8-byte header and is known only now, so it is written over
  // the placeholder at offset 4.
  std::uint32_t riff = static_cast<std::uint32_t>(f.size() - 8);
  std::memcpy(f.data() + 4, &riff, 4);
  auto note = import_wav_sound(f);
  ASSERT_TRUE(note.ok()) << note.error();
  auto samples = read_ogg_opus(note.get(), 5);
  ASSERT_TRUE(samples.ok());
  // 4800 samples fill exactly five packets, so nothing is padded. Trusting the declared 96,000
  // bytes would have given ten times as much.
  EXPECT_EQ(samples.get().size(), 5u * 960 - 312);  // the 0.1 s that is there
  // Garbage is the WAV reader's own complaint, never a crash.
  EXPECT_NE(import_error({'R', 'I', 'F', 'F', 1, 2, 3}), "ok");
}

TEST(WavImport, At48kHzTheResamplerDelaysByOneSampleAndPadsToWholePackets) {
  std::vector<std::int16_t> pcm(1000);
  // `i` is unsigned, so the subtraction wraps for small i and the cast brings the negative value
  // back: i = 0 gives -6000. Neighbouring values differ, so a shift by one sample shows.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(i * 13 - 6000);
  auto out = resample_to_48k(pcm, 1, 48000);
  ASSERT_EQ(out.size(), pcm.size());
  EXPECT_EQ(out[0], 0.0f);
  for (std::size_t i = 1; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], pcm[i - 1] / 32768.0f) << i;
  // Stereo is mixed down before resampling; 24 kHz doubles the samples.
  std::vector<std::int16_t> stereo{16384, 0, 16384, 0};
  // Each stereo frame averages to 8192, or 0.25. The two frames become four samples, and the
  // second lies halfway between the starting silence and 0.25, hence 0.125.
  auto mixed = resample_to_48k(stereo, 2, 24000);
  ASSERT_EQ(mixed.size(), 4u);
  EXPECT_FLOAT_EQ(mixed[1], 0.125f);
  EXPECT_FLOAT_EQ(mixed[2], 0.25f);
}
