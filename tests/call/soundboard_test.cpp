/*
 * Tests the soundboard, the dialog that manages a space's sounds, and the voice recorder, which
 * share one drawing function chosen by the dialog kind. Clicks on drawn labels lead to queued
 * requests, notices or a recorded note, which the tests then read. Files, Ogg Opus coding and
 * sound output use the real code, while the audio devices, the clock and the file dialog are
 * replaced. Recording silences a running call first and restores its voice state afterwards, so
 * the order of the queued requests matters.
 */
#include "call/soundboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/main_layout_test_app.h"
#include "audio/voice_note.h"
#include "base/base64.h"
#include "call/received_sounds.h"
#include "call/sound_handles.h"
#include "net/media_jobs.h"
#include "platform/file_dialog.h"
#include "state/actions.h"
#include "state/voice_decode.h"
#include "ui/headless_frame.h"

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Answers the file dialog with a preset path and remembers the title and filter it was opened
// with.
class PickOne : public FileDialog {
 public:
  // Left empty, it acts as a user who cancels the dialog.
  std::optional<std::string> path;
  std::optional<FileDialogFilter> asked;
  std::string title;
  std::optional<std::string> open_file(const std::string& t, const std::optional<FileDialogFilter>& filter) override {
    title = t;
    asked = filter;
    return path;
  }
  std::vector<std::string> open_files(const std::string&) override { return {}; }
  std::optional<std::string> save_file(const std::string&, const std::string&) override { return std::nullopt; }
};

std::filesystem::path temp_dir() {
  // The process ID keeps test processes that run at the same time out of each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("kestrune-soundboard-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Builds a 16-bit mono PCM WAV in memory, with a 44-byte header followed by two bytes per frame.
std::vector<std::uint8_t> wav_of(std::size_t frames, int rate = 48000) {
  std::vector<std::uint8_t> f;
  // WAV fields are little-endian, so the low byte goes first; u32 relies on the same order for its
  // two halves.
  auto u16 = [&](unsigned v) { f.push_back(v & 0xFF), f.push_back(v >> 8 & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  auto tag = [&](const char* t) { f.insert(f.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size leaves out the 8 bytes before and including itself: 24000 frames give 36 + 48000
  // = 48036.
  u32(static_cast<std::uint32_t>(36 + frames * 2));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  // Format 1 is PCM, and the 1 after it is the channel count.
  u16(1);
  u16(1);
  u32(rate);
  // Bytes per second: one channel of two bytes per frame. The next field is the size of one frame.
  u32(rate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(static_cast<std::uint32_t>(frames * 2));
  // A sawtooth, so the sound is not silent. The mask keeps samples within 0 to 16383: frame 168
  // gives 16296, and frame 169 wraps from 16393 to 9.
  for (std::size_t i = 0; i < frames; ++i) u16(static_cast<std::uint16_t>((i * 97) & 0x3FFF));
  return f;
}

// Puts the app online in space 5 with one voice room, a named and a nameless sound of its own, and
// a sound of space 7 that must stay hidden.
class Soundboard : public ::testing::Test {
 protected:
  void SetUp() override {
    host.add_device({AudioDirection::playback, std::string("Колонки"), {48000, 2, AudioSampleFormat::f32}, true});
    host.add_device({AudioDirection::capture, std::string("Микрофон"), {48000, 1, AudioSampleFormat::f32}, true});
    app().is_online = true;
    app().current_space = 5;
    app().server_state = json::parse(R"({
      "rooms":[{"id":12,"gid":5,"name":"Голос","voice":1},{"id":10,"gid":5,"name":"общий"}],
      "sounds":[{"gid":5,"id":"s-1","name":"Гонг"},{"gid":7,"id":3,"name":"Чужой"},{"gid":5,"id":4}]})");
    // The dialogs read the model, so each change to the server state needs a rebuild before the
    // next draw.
    app().model.rebuild(app().server_state);
    fakes_of(app()).file_dialog = dialog;
    // Passes the bytes to the real decoder and turns its error into an empty optional.
    fakes_of(app()).read_ogg_opus = [](const std::vector<std::uint8_t>& bytes, int max_seconds) {
      auto r = read_ogg_opus(bytes, max_seconds);
      return r.ok() ? std::optional<std::vector<float>>(r.get()) : std::nullopt;
    };
    // Runs the real output code against the fake host, so playback can be checked without a
    // device.
    fakes_of(app()).ensure_sound_output = [this](AppState& a, const std::string& id, std::vector<float> samples) {
      ensure_sound_output(a, host, id, std::move(samples));
    };
  }
  AppState& app() { return *t.app; }
  void draw(std::string_view kind) {
    ui.frame([&] { draw_soundboard_dialog(app(), host, kind, 500); });
  }
  // Clicks the button drawn with `text` in a frame of `kind`.
  bool click(std::string_view kind, std::string_view text) {
    draw(kind);
    const DrawnText* at = ui.find_text(text);
    // Returns false when the label is not drawn, so callers can assert that the button existed.
    if (!at) return false;
    ui.click_at({at->pos.x + 2, at->pos.y + 4}, [&] { draw_soundboard_dialog(app(), host, kind, 500); });
    return true;
  }
  std::vector<std::shared_ptr<MediaJob>> jobs() {
    std::vector<std::shared_ptr<MediaJob>> out;
    while (auto command = t.requests.try_recv())
      if (auto* job = std::get_if<std::shared_ptr<MediaJob>>(&*command)) out.push_back(*job);
    return out;
  }
  // Records `packets` packets of silence straight into the running recorder.
  void feed_recorder(std::size_t packets) {
    ASSERT_TRUE(app().voice_recorder);
    // Stands in for the audio thread. A packet lasts 20 ms, so 50 make one second.
    for (std::size_t i = 0; i < packets; ++i) app().voice_recorder->recorder->packets.push_back({0xF8, 0xFF, 0xFE});
  }

  // Declared before the app and therefore destroyed after it, so the host outlives the streams the
  // app may still hold.
  FakeAudioHost host;
  std::shared_ptr<PickOne> dialog = std::make_shared<PickOne>();
  ScreenTestApp t;
  HeadlessFrame ui;
};

}  // namespace

TEST(SoundboardTexts, RecordingTimeAndSize) {
  EXPECT_EQ(recording_time_text(12.34), "Запись    ·    12.3 / 60 с");
  EXPECT_EQ(recording_time_text(0), "Запись    ·    0.0 / 60 с");
  // Whole kilobytes, cut down: 2047 / 1024 is just under 2 and shows 1.
  EXPECT_EQ(recording_size_text(2047), "Opus 48 кГц   ·   1 КБ");
  EXPECT_EQ(recording_size_text(100), "Opus 48 кГц   ·   0 КБ");
  StateModel model;
  // The entry that is not an object is skipped, and space 6 is filtered out, which leaves two.
  model.rebuild(json::parse(R"({"sounds":[{"gid":5,"id":1},{"gid":6,"id":2},"junk",{"gid":5,"id":"s-3"}]})"));
  auto five = space_sounds(model, 5);
  ASSERT_EQ(five.size(), 2u);
  EXPECT_EQ(five[1]->key, "s-3") << "the id goes back as it came";
  EXPECT_TRUE(space_sounds(StateModel(), 5).empty());
}

TEST_F(Soundboard, TilesAndSpaceSoundsQueuePlaysForTheCallRoom) {
  app().call_room = 12;
  draw("soundboard");
  EXPECT_TRUE(ui.drew_text("ВСТРОЕННЫЕ"));
  EXPECT_TRUE(ui.drew_text("ЗВУКИ СЕРВЕРА"));
  EXPECT_FALSE(ui.drew_text("Чужой"));
  ASSERT_TRUE(click("soundboard", "Волна"));
  ASSERT_TRUE(click("soundboard", "Волна"));
  ASSERT_TRUE(click("soundboard", "Гонг"));
  auto sent = t.sent();
  ASSERT_EQ(sent.size(), 3u);
  // A built-in sound is sent as a negative number, -6 for this tile. A sound of the space is sent
  // under its own ID, and a string stays a string.
  EXPECT_EQ(sent[0], (json{{"t", "sound_play"}, {"room", 12}, {"sound", -6}}));
  EXPECT_EQ(sent[1], sent[0]);  // the client neither delays nor counts plays
  EXPECT_EQ(sent[2], (json{{"t", "sound_play"}, {"room", 12}, {"sound", "s-1"}}));
}

TEST_F(Soundboard, ASpaceWithoutSoundsShowsNoCaptionAndNamelessSoundsShowEmpty) {
  app().call_room = 12;
  // The one sound belongs to space 9, so space 5 has none to put under a caption.
  app().server_state["sounds"] = json::array({{{"gid", 9}, {"id", 1}}});
  app().model.rebuild(app().server_state);
  draw("soundboard");
  EXPECT_FALSE(ui.drew_text("ЗВУКИ СЕРВЕРА"));
  app().server_state["sounds"] = json::array({{{"gid", 5}, {"id", 1}}});
  app().model.rebuild(app().server_state);
  draw("sound_manage");
  EXPECT_TRUE(ui.drew_text("Удалить · "));
  // The label ends after its separator when there is no name, and the button must still work.
  ASSERT_TRUE(click("sound_manage", "Удалить · "));
  // Deleting leads to a confirmation first.
  EXPECT_EQ(app().dialog_kind, "confirm");
}

TEST_F(Soundboard, APickedWavIsImportedAndAddedUnderTheTypedName) {
  app().dialog_kind = "sound_manage";
  app().dialog_texts[0] = "Колокол";
  const auto path = temp_dir() / "bell.wav";
  // Half a second at 48 kHz.
  auto wav = wav_of(24000);
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the click reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
  dialog->path = path.string();
  ASSERT_TRUE(click("sound_manage", "Выбрать WAV и добавить"));
  EXPECT_EQ(dialog->title, SOUND_FILE_DIALOG_TITLE);
  ASSERT_TRUE(dialog->asked);
  EXPECT_EQ(dialog->asked->name, "Аудио");
  EXPECT_EQ(dialog->asked->extensions, std::vector<std::string>{"wav"});
  auto sent = t.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["t"], "sound_add");
  EXPECT_EQ(sent[0]["space"], 5);
  EXPECT_EQ(sent[0]["name"], "Колокол");
  // The request carries Ogg Opus and not the WAV that was picked; decoding it proves the
  // conversion.
  auto data = decode_base64(sent[0]["data"].get<std::string>());
  ASSERT_TRUE(data);
  auto samples = read_ogg_opus(*data, 5);
  ASSERT_TRUE(samples.ok()) << samples.error();
  EXPECT_EQ(app().dialog_kind, "");
}

TEST_F(Soundboard, WavFilesThatCannotBeTakenSayWhy) {
  const auto dir = temp_dir();
  const auto big = dir / "big.wav", limit = dir / "limit.wav", fifo = dir / "pipe.wav", junk = dir / "junk.wav";
  std::ofstream(big).close();
  // 5,000,000 bytes is already too many, while one byte less passes the size check and fails later
  // because the content is no WAV.
  std::filesystem::resize_file(big, 5'000'000);
  std::ofstream(limit).close();
  std::filesystem::resize_file(limit, 4'999'999);
  std::ofstream(junk) << "not a sound at all";
  // mkfifo fails on an existing path, so a leftover is removed first.
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::filesystem::path path;
    std::string notice_start;
  } cases[] = {
      {big, "Не удалось открыть WAV. Максимум 5 МБ"},
      {limit, "Не удалось открыть WAV. "},  // read whole, then refused by the importer
      {fifo, "Не удалось открыть WAV. "},   // a pipe is never waited on
      {dir / "missing.wav", "Не удалось открыть WAV. "},
      {junk, "Не удалось открыть WAV. "},
  };
  for (auto& c : cases) {
    app().dialog_kind = "sound_manage";
    // Cleared for each case, so a notice from the case before cannot satisfy the checks.
    app().notice.reset();
    dialog->path = c.path.string();
    ASSERT_TRUE(click("sound_manage", "Выбрать WAV и добавить"));
    ASSERT_TRUE(app().notice) << c.path;
    // rfind from position 0 tests whether the notice starts with the expected text.
    EXPECT_EQ(app().notice->text.rfind(c.notice_start, 0), 0u) << app().notice->text;
    // Something must follow the common prefix: the reason for the refusal.
    EXPECT_GT(app().notice->text.size(), std::string("Не удалось открыть WAV. ").size()) << c.path;
    EXPECT_EQ(app().dialog_kind, "sound_manage");
  }
  EXPECT_TRUE(t.sent().empty());
  // Cancelling the file dialog does nothing at all.
  dialog->path.reset();
  app().notice.reset();
  ASSERT_TRUE(click("sound_manage", "Выбрать WAV и добавить"));
  EXPECT_FALSE(app().notice);
}

TEST_F(Soundboard, RecordingInACallMutesItThenRestoresTheVoiceState) {
  app().call_room = 12;
  app().dialog_kind = "record";
  app().dialog_data = json{{"room", 10}, {"reply", 0}};
  ASSERT_TRUE(click("record", "Начать запись"));
  ASSERT_TRUE(app().voice_recorder);
  auto sent = t.sent();
  // Starting sends one request, which mutes and deafens the user so that the room neither hears
  // nor disturbs the recording.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["t"], "voice");
  EXPECT_EQ(sent[0]["mute"], true);
  EXPECT_EQ(sent[0]["deaf"], true);
  draw("record");
  EXPECT_TRUE(ui.find_text_containing("Запись    ·    "));
  // 0.4 s of sound, enough not to be dropped as too short.
  feed_recorder(20);
  ASSERT_TRUE(click("record", "Закончить запись"));
  EXPECT_FALSE(app().voice_recorder);
  ASSERT_TRUE(app().recorded_note);
  EXPECT_TRUE(read_ogg_opus(*app().recorded_note, 60).ok());
  sent = t.sent();
  ASSERT_FALSE(sent.empty());
  // The restored state must come last; anything queued after it could leave the call muted.
  EXPECT_EQ(sent.back()["t"], "voice");
  EXPECT_EQ(sent.back()["mute"], false);
  EXPECT_EQ(sent.back()["deaf"], false);
}

TEST_F(Soundboard, TooShortRecordingsAreDroppedAndLongOnesStopAtSixtySeconds) {
  app().dialog_kind = "record";
  ASSERT_TRUE(click("record", "Начать запись"));
  // 9 packets are 180 ms and are dropped; the 12 fed below are kept.
  feed_recorder(9);
  ASSERT_TRUE(click("record", "Закончить запись"));
  EXPECT_FALSE(app().recorded_note);
  EXPECT_EQ(app().notice->text, "Запись слишком короткая");

  ASSERT_TRUE(click("record", "Начать запись"));
  feed_recorder(12);
  // With just 12 packets in the recorder, it is the clock that ends this recording: it still runs
  // at 59.9 s and stops at 60.0 s, and the note is kept.
  t.now += 59'900ms;
  draw("record");
  EXPECT_TRUE(app().voice_recorder);
  t.now += 100ms;
  draw("record");
  EXPECT_FALSE(app().voice_recorder);
  EXPECT_TRUE(app().recorded_note);

  // Nobody stops it, but it reaches 3000 packets first.
  app().recorded_note.reset();
  ASSERT_TRUE(click("record", "Начать запись"));
  // 3000 * 20 ms is 60 s of sound while the clock stands still, so here the packet count ends the
  // recording.
  feed_recorder(3000);
  draw("record");
  EXPECT_FALSE(app().voice_recorder);
  ASSERT_TRUE(app().recorded_note);
  // A packet holds 960 samples at 48 kHz. The decoded note is 312 samples shorter than the
  // packets: 2,880,000 - 312 = 2,879,688.
  EXPECT_EQ(read_ogg_opus(*app().recorded_note, 60).get().size(), 3000u * 960 - 312);
}

TEST_F(Soundboard, AMicrophoneThatFailsRestoresTheCall) {
  host.clear_devices();
  // With a playback device alone, opening the microphone fails.
  host.add_device({AudioDirection::playback, std::string("Колонки"), {48000, 2, AudioSampleFormat::f32}, true});
  app().call_room = 12;
  app().dialog_kind = "record";
  ASSERT_TRUE(click("record", "Начать запись"));
  EXPECT_FALSE(app().voice_recorder);
  EXPECT_EQ(app().notice->text, "Микрофон недоступен");
  auto sent = t.sent();
  // The call is muted before the microphone is opened, so a failure has to send a second request
  // that undoes the first.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["mute"], true);
  EXPECT_EQ(sent[1]["mute"], false);
}

TEST_F(Soundboard, SendingWithAFullQueueKeepsTheRecordingForASecondClick) {
  // A request queue with a single place, which the filler below occupies.
  ScreenTestApp small(1);
  AppState& a = *small.app;
  a.dialog_kind = "record";
  a.dialog_data = json{{"room", 10}, {"reply", 77}};
  a.reply_target = json{{"id", 77}};
  auto file = write_ogg_opus(std::vector<NoteBytes>(20, NoteBytes{0xF8, 0xFF, 0xFE}));
  a.recorded_note = file.get();
  ASSERT_EQ(try_send_command(a.requests, NetCommand(json{{"t", "filler"}})), SendError::none);
  // Draws first because the button's position comes from the frame before the click.
  auto send = [&] {
    ui.frame([&] { draw_soundboard_dialog(a, host, "record", 500); });
    const DrawnText* at = ui.find_text("Отправить");
    ASSERT_NE(at, nullptr);
    ui.click_at({at->pos.x + 2, at->pos.y + 4}, [&] { draw_soundboard_dialog(a, host, "record", 500); });
  };
  send();
  EXPECT_EQ(a.notice->text, "Сеть перегружена");
  ASSERT_TRUE(a.recorded_note);
  // The note must survive the failed attempt byte for byte, or the second click would have nothing
  // to send.
  EXPECT_EQ(*a.recorded_note, file.get());
  EXPECT_EQ(a.dialog_kind, "record");
  small.sent();  // the queue has room again
  send();
  EXPECT_FALSE(a.recorded_note);
  EXPECT_EQ(a.dialog_kind, "");
  // The reply has gone out with the note, so the next message must not answer the same one again.
  EXPECT_TRUE(a.reply_target.is_null());
}

TEST_F(Soundboard, ThePreviewIsDecodedAsideAndPlaysOnItsOwnOutputOutsideACall) {
  app().dialog_kind = "record";
  std::vector<NoteBytes> packets(50, NoteBytes{0xF8, 0xFF, 0xFE});
  app().recorded_note = write_ogg_opus(packets).get();
  draw("record");
  EXPECT_TRUE(ui.drew_text("Opus 48 кГц   ·   0 КБ"));
  ASSERT_TRUE(click("record", "Прослушать"));
  // Decoding runs on its own, so the click leaves a pending decode and no sound yet.
  ASSERT_TRUE(app().voice_decode);
  // The frame update collects the decode; here the test does what it does.
  for (int i = 0; i < 200 && app().voice_decode; ++i) {
    if (auto done = take_finished_voice_decode(app())) {
      // The samples are empty when decoding failed, so they are checked before they are moved out.
      ASSERT_TRUE(done->second);
      app().controls.audio->ensure_sound_output(app(), done->first.clip_id, std::move(*done->second));
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  // There is no call whose output could carry the preview, so it gets one of its own.
  ASSERT_TRUE(app().sound_output);
  auto playing = playing_sound_clip(app());
  ASSERT_TRUE(playing);
  EXPECT_EQ(playing->id, "preview");
  draw("record");
  EXPECT_TRUE(ui.drew_text("Остановить"));
  ASSERT_TRUE(click("record", "Остановить"));
  // Stopping the preview releases that output as well.
  EXPECT_FALSE(app().sound_output);
  ASSERT_TRUE(click("record", "Удалить запись"));
  EXPECT_FALSE(app().recorded_note);
  draw("record");
  EXPECT_TRUE(ui.drew_text("Начать запись"));
}

TEST_F(Soundboard, ARecordingOutlivesTheCallItStartedIn) {
  app().call_room = 12;
  app().dialog_kind = "record";
  ASSERT_TRUE(click("record", "Начать запись"));
  ASSERT_TRUE(app().voice_recorder);
  // Discards the request that muted the call, so the loop at the end sees what was sent
  // afterwards.
  t.sent();
  reset_call_state(app());  // the call ends while the user speaks
  EXPECT_EQ(app().call_room, 0);
  // Ending the call resets its room but must leave the running recorder alone.
  ASSERT_TRUE(app().voice_recorder);
  feed_recorder(30);
  ASSERT_TRUE(click("record", "Закончить запись"));
  ASSERT_TRUE(app().recorded_note);
  // Outside a call nothing is restored and no voice state is sent.
  for (const json& request : t.sent()) EXPECT_NE(request.value("t", ""), "voice") << request.dump();
}
