/*
 * Covers attachments in both directions: choosing, dropping and checking files to send, and
 * drawing, playing, previewing and saving the ones in messages. Paths that pass the checks become
 * picks and open the upload dialog, while a refused path leaves a notice and the old picks.
 * Downloads go through start_transfer, which lists a transfer and queues a media job, and the
 * tests watch both sides. Drawing tests click at fixed positions inside the attachment and look at
 * the state or at the next frame. Files are created on disk in a temporary folder because the
 * checks look at real sizes and permissions.
 */
#include "chat/messages/attachment.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "audio/voice_engine.h"
#include "state/actions.h"
#include "state/permissions.h"
#include "app/main_layout_test_app.h"
#include "state/fake_controls.h"
#include "net/media_jobs_http.h"
#include "platform/file_dialog.h"
#include "ui/headless_frame.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Serves as the file id of messages and downloads, and also as the key of the voice clip and of
// the image texture.
const std::string ID = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcd";

// Owns a temporary directory for the length of a test. The process id and a random number keep its
// path apart from those of other runs and other tests.
class Folder {
 public:
  Folder() {
    path_ = fs::temp_directory_path() /
            ("kestrune-attach-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(path_);
  }
  ~Folder() {
    // The error_code overload reports failure without throwing a filesystem error, which must not
    // escape a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string file(const std::string& name, std::uint64_t size) const {
    fs::path p = path_ / name;
    { std::ofstream(p, std::ios::binary) << std::string(std::min<std::uint64_t>(size, 16), 'x'); }
    // The inner block has closed the stream by now, so its buffered bytes are in the file before
    // the size is set. Size 0 leaves an empty file.
    fs::resize_file(p, size);  // sparse: no disk space for the big ones
    return p.string();
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Flattens both outcomes into one string, so a single comparison covers acceptance and the exact
// refusal text.
std::string notice_of(const std::variant<std::vector<PickedFile>, std::string>& result) {
  if (auto* text = std::get_if<std::string>(&result)) return *text;
  return "<accepted>";
}

// Starts online in room 10, which allows files; room 11 allows only messages and serves the
// refusal cases.
class Attachments : public ::testing::Test {
 protected:
  void SetUp() override {
    app().is_online = true;
    app().current_space = 1;
    app().current_room = 10;
    app().server_state =
        json{{"rooms", json::array({{{"id", 10}, {"name", "общий"}, {"perms", PERM_SEND | PERM_ATTACH}},
                                    {{"id", 11}, {"name", "новости"}, {"perms", PERM_SEND}}})}};
    app().model.rebuild(app().server_state);
  }
  AppState& app() { return *t_.app; }
  // An empty string stands for no notice at all.
  std::string notice() const { return t_.app->notice ? t_.app->notice->text : ""; }
  // The media jobs queued since the last call.
  std::size_t jobs_queued() {
    // Every command is taken off the queue, but only media jobs add to the count, since
    // holds_alternative yields 1 or 0.
    std::size_t n = 0;
    while (auto command = t_.requests.try_recv()) n += std::holds_alternative<std::shared_ptr<MediaJob>>(*command);
    return n;
  }

  ScreenTestApp t_;
  Folder folder_;
};

}  // namespace

// Both limits include their last byte: 1,500,000 for voice and 12,582,912 (12 MiB) for images; one
// byte more makes a plain file. The extension is compared without case and is the part after the
// last dot, or the whole name if there is none, so "png" counts as an image.
TEST(AttachmentKind, FollowsTheExtensionAndTheSizeLimits) {
  struct Case {
    const char* name;
    std::uint64_t size;
    AttachmentKind kind;
  } cases[] = {
      {"clip.OGG", 1'500'000, AttachmentKind::voice_message},
      {"clip.OGG", 1'500'001, AttachmentKind::file},
      {"photo.JPEG", 12'582'912, AttachmentKind::image},
      {"photo.JPEG", 12'582'913, AttachmentKind::file},
      {"png", 10, AttachmentKind::image},
      {"a.tar.webp", 10, AttachmentKind::image},
      {"report.pdf", 10, AttachmentKind::file},
      {"", 0, AttachmentKind::file},
  };
  for (const auto& c : cases) EXPECT_EQ(attachment_kind(c.name, c.size), c.kind) << c.name << " " << c.size;
}

TEST(AttachmentKind, LabelShowsTheSizeInTheUnitsOfTheUploadDialog) {
  // 65,946 / 1024 is 64.4, and the unit changes at exactly 1024 × 1024. A name of 40 characters is
  // cut to 32 before the ellipsis.
  EXPECT_EQ(attachment_label("a.zip", 65'946), "a.zip   ·   64.4 КиБ");
  EXPECT_EQ(attachment_label("a.zip", 1'048'576), "a.zip   ·   1.0 МиБ");
  EXPECT_EQ(attachment_label(std::string(40, 'n'), 0), std::string(32, 'n') + "…   ·   0 Б");
}

// The scale is the smallest of 1, the width limit over w and 245 over h, where the width limit is
// 430 or the available width if that is less. For 2000 × 1000 that is min(0.215, 0.245), giving
// 430 × 215; for 1000 × 100 in 200 px it is 0.2, giving 200 × 20. A height of 0 must still give
// finite numbers.
TEST(AttachmentKind, PreviewIsNeverEnlargedAndFitsItsBox) {
  struct Case {
    float w, h, avail, out_w, out_h;
  } cases[] = {{2000, 1000, 900, 430, 215},
               {100, 100, 900, 100, 100},
               {100, 1000, 900, 24.5f, 245},
               {1000, 100, 200, 200, 20},
               {300, 0, 900, 300, 0}};
  for (const auto& c : cases) {
    ImVec2 size = image_preview_size(c.w, c.h, c.avail);
    EXPECT_FLOAT_EQ(size.x, c.out_w) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(size.y, c.out_h) << c.w << "x" << c.h;
  }
}

// Both kinds of slash separate folders whatever the platform, and only the last part is kept.
// Control characters are dropped, and ".." leaves an empty string instead of a folder reference.
TEST(AttachmentKind, NamesFromTheServiceNeverLeaveTheChosenFolder) {
  EXPECT_EQ(safe_file_name("../../etc/passwd"), "passwd");
  EXPECT_EQ(safe_file_name("..\\..\\boot.ini"), "boot.ini");
  EXPECT_EQ(safe_file_name("a\nb\x01.txt"), "ab.txt");
  EXPECT_EQ(safe_file_name(".."), "");
  EXPECT_EQ(safe_file_name("отчёт.pdf"), "отчёт.pdf");
}

TEST(AttachmentKind, NamesFromTheServiceShowWhatTheyAreAndFitTheFileSystem) {
  const std::string long_cyrillic = [] {
    std::string s;
    for (int i = 0; i < 100'000; ++i) s += "ж";  // 200,000 bytes
    return s;
  }();
  // Invisible characters go first and leading dots after them: otherwise the zero-width space in
  // front of ".profile" would shield the dot and the result would be a hidden file. Letters
  // outside ASCII and emoji with modifiers pass unchanged.
  struct Case {
    std::string name, saved;
  } cases[] = {
      {"report\u202Etxt.desktop", "reporttxt.desktop"},      // right-to-left override
      {"a\u2066b\u2069\u200Bc\u200D\uFEFF.txt", "abc.txt"},  // isolates, zero-width, byte order mark
      {"\u202Dx\u061C\u200E\u200Fy.png", "xy.png"},          // marks and embeddings
      {".bashrc", "bashrc"},
      {"...hidden.txt", "hidden.txt"},
      {"\u200B.profile", "profile"},  // a hidden dot behind a zero-width space
      {"..", ""},
      {"ok\xff\xfe.txt", "ok.txt"},  // malformed bytes
      {"кот.jpg", "кот.jpg"},
      {"👍🏽 finale.mp3", "👍🏽 finale.mp3"},  // emoji and modifiers are not format characters
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.name), c.saved) << c.name;

  // The limit is 255 bytes and the extension is kept: 255 - 4 leaves 251 bytes, which hold 125
  // two-byte letters, so the name ends at 250 + 4 = 254.
  const std::string cut = safe_file_name(long_cyrillic + ".pdf");
  EXPECT_LE(cut.size(), MAX_SAVED_NAME_BYTES);
  EXPECT_EQ(cut.size(), 254u);  // 125 two-byte letters and ".pdf"
  EXPECT_TRUE(cut.ends_with("жж.pdf"));
  // Without an extension 127 letters fit in 254 bytes; a 128th would need 256.
  const std::string no_extension = safe_file_name(long_cyrillic);
  EXPECT_EQ(no_extension.size(), 254u);  // never half a letter
  EXPECT_EQ(safe_file_name(std::string(255, 'a')), std::string(255, 'a'));
  EXPECT_EQ(safe_file_name(std::string(256, 'a')).size(), 255u);
  // An "extension" too long to be one is cut with the rest.
  EXPECT_EQ(safe_file_name(std::string(300, 'a') + "." + std::string(40, 'b')), std::string(255, 'a'));
}

TEST_F(Attachments, PickCountAndEveryFileAreChecked) {
  // One to five files are accepted; an empty list gets the same notice as six. A folder or a
  // missing path makes the whole pick unreadable, even beside a good file.
  std::vector<std::string> five;
  for (int i = 0; i < 5; ++i) five.push_back(folder_.file("f" + std::to_string(i), 10));
  EXPECT_EQ(notice_of(check_attachment_paths(five)), "<accepted>");
  auto six = five;
  six.push_back(folder_.file("f5", 10));
  EXPECT_EQ(notice_of(check_attachment_paths(six)), NOTICE_PICK_COUNT);
  EXPECT_EQ(notice_of(check_attachment_paths({})), NOTICE_PICK_COUNT);
  EXPECT_EQ(notice_of(check_attachment_paths({five[0], folder_.path().string()})), NOTICE_PICK_UNREADABLE);
  EXPECT_EQ(notice_of(check_attachment_paths({(folder_.path() / "missing").string()})), NOTICE_PICK_UNREADABLE);

  // 247 + 2 = 249 bytes is still accepted.
  std::string name249 = std::string(247, 'a') + ".z";
  EXPECT_EQ(notice_of(check_attachment_paths({folder_.file(name249, 1)})), "<accepted>");
  // 125 letters take 250 bytes and are refused, so the name limit counts bytes and not letters.
  std::string cyrillic250;
  for (int i = 0; i < 125; ++i) cyrillic250 += "ж";
  EXPECT_EQ(notice_of(check_attachment_paths({folder_.file(cyrillic250, 1)})), NOTICE_PICK_NAME);

  // 500 MiB is 500 × 1,048,576 = 524,288,000 bytes, and that exact size still passes.
  EXPECT_EQ(notice_of(check_attachment_paths({folder_.file("max.bin", 524'288'000)})), "<accepted>");
  EXPECT_EQ(notice_of(check_attachment_paths({folder_.file("over.bin", 524'288'001)})),
            "over.bin · размер от 1 байта до 500 МиБ");
  // The notice shortens this 40-character name to 30 characters; an empty file fails the same size
  // rule as one that is too big.
  std::string forty = std::string(36, 'q') + ".txt";
  EXPECT_EQ(notice_of(check_attachment_paths({folder_.file(forty, 0)})),
            std::string(30, 'q') + "… · размер от 1 байта до 500 МиБ");
  // An accepted pick carries the bare file name, the size found on disk and the path as it was
  // given.
  auto picked = std::get<std::vector<PickedFile>>(check_attachment_paths({five[2]}));
  EXPECT_EQ(picked[0].name, "f2");
  EXPECT_EQ(picked[0].size, 10u);
  EXPECT_EQ(picked[0].path, five[2]);
}

TEST_F(Attachments, AFileThatCannotBeOpenedFailsThePickCheck) {
  const std::string locked = folder_.file("locked.txt", 10);
  const std::string open = folder_.file("open.txt", 10);
  fs::permissions(locked, fs::perms::none);
  // Read permission for others matters because the child may check this file as a different user
  // than its owner.
  fs::permissions(open, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Root reads every file whatever its mode: check as an ordinary user.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first: after setuid the process may no longer be allowed to call
    // setgid. Exit code 3 means the rights could not be dropped. _exit ends the child without
    // running destructors, so it does not delete the folder the parent still uses.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const bool refused = notice_of(check_attachment_paths({locked})) == NOTICE_PICK_UNREADABLE;
    const bool accepted = notice_of(check_attachment_paths({open})) == "<accepted>";
    ::_exit(refused && accepted ? 0 : refused ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only after a normal exit, not after a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the readable file was refused, 2: the unreadable one passed";
}

TEST_F(Attachments, PickOpensTheUploadDialogAndDropsAPastedPreview) {
  // The preview and the old pick are there to be replaced: a new pick neither adds to the list nor
  // keeps a pasted picture.
  app().upload_preview = Texture{7, 10, 10};
  app().uploads = {PickedFile{"old", "/old", {}, 1}};
  pick_attachments(app(), {folder_.file("a.txt", 3)});
  EXPECT_EQ(app().dialog_kind, "upload");
  EXPECT_EQ(app().dialog_data, (json{{"reply", 0}, {"room", 10}}));
  ASSERT_EQ(app().uploads.size(), 1u);
  EXPECT_EQ(app().uploads[0].name, "a.txt");
  EXPECT_FALSE(app().upload_preview);
}

TEST_F(Attachments, FailedPickKeepsThePreviousPicksAndOpensNothing) {
  app().uploads = {PickedFile{"old", "/old", {}, 1}};
  // The check is all or nothing, so the good file is not taken when the folder next to it fails.
  pick_attachments(app(), {folder_.file("a.txt", 3), folder_.path().string()});
  EXPECT_EQ(notice(), NOTICE_PICK_UNREADABLE);
  EXPECT_EQ(app().dialog_kind, "");
  ASSERT_EQ(app().uploads.size(), 1u);
  EXPECT_EQ(app().uploads[0].name, "old");
}

TEST_F(Attachments, RoomsWithoutTheAttachRightOrOfflineTakeNoFiles) {
  auto file = folder_.file("a.txt", 3);
  app().current_room = 11;
  pick_attachments(app(), {file});
  EXPECT_EQ(notice(), NOTICE_NO_ATTACH);
  app().current_room = 0;
  // Clearing the notice makes the next check see a new one and not the one left by the previous
  // step.
  app().notice.reset();
  pick_attachments(app(), {file});
  EXPECT_EQ(notice(), NOTICE_NO_ATTACH);
  app().current_room = 10;
  app().is_online = false;
  app().notice.reset();
  pick_attachments(app(), {file});
  EXPECT_EQ(notice(), NOTICE_NO_ATTACH);
  EXPECT_EQ(app().dialog_kind, "");
}

// An open thread wins over the reply target: 9 is used although 55 is still set. An id that is a
// string counts as no reply and gives 0. The default of -1 would show a missing key.
TEST_F(Attachments, ReplyIsTheOpenThreadBeforeTheReplyTarget) {
  app().reply_target = json{{"id", 55}};
  open_upload_dialog(app(), {PickedFile{"a", "/a", {}, 1}});
  EXPECT_EQ(app().dialog_data.value("reply", -1), 55);
  app().thread_root = 9;
  open_upload_dialog(app(), {PickedFile{"a", "/a", {}, 1}});
  EXPECT_EQ(app().dialog_data.value("reply", -1), 9);
  app().thread_root = 0;
  app().reply_target = json{{"id", "55"}};
  open_upload_dialog(app(), {PickedFile{"a", "/a", {}, 1}});
  EXPECT_EQ(app().dialog_data.value("reply", -1), 0);
}

TEST_F(Attachments, AtMostFiveTransfersAreListed) {
  for (int i = 0; i < 5; ++i)
    start_transfer(app(), 10, "f", 10, DownloadRequest{ID, folder_.path() / ("f" + std::to_string(i))});
  EXPECT_EQ(app().transfers.size(), 5u);
  // This empties the queue, so the later count of 0 speaks for the sixth transfer alone.
  EXPECT_EQ(jobs_queued(), 5u);
  EXPECT_EQ(notice(), "");
  start_transfer(app(), 10, "f", 10, DownloadRequest{ID, folder_.path() / "sixth"});
  EXPECT_EQ(notice(), NOTICE_NO_TRANSFER);
  EXPECT_EQ(app().transfers.size(), 5u);
  EXPECT_EQ(jobs_queued(), 0u);
  EXPECT_TRUE(app().transfers[0]->is_download);
  EXPECT_EQ(app().transfers[0]->room, 10);
}

TEST_F(Attachments, TransfersOfNoSizeOrWhileOfflineAreRefused) {
  start_transfer(app(), 10, "f", 0, DownloadRequest{ID, folder_.path() / "x"});
  EXPECT_EQ(notice(), NOTICE_NO_TRANSFER);
  app().notice.reset();
  // One byte over 500 MiB; the limit is the same as for picked files.
  start_transfer(app(), 10, "f", 524'288'001, DownloadRequest{ID, folder_.path() / "x"});
  EXPECT_EQ(notice(), NOTICE_NO_TRANSFER);
  app().is_online = false;
  app().notice.reset();
  start_transfer(app(), 10, "f", 5, DownloadRequest{ID, folder_.path() / "x"});
  EXPECT_EQ(notice(), NOTICE_NO_TRANSFER);
  EXPECT_TRUE(app().transfers.empty());
  EXPECT_EQ(jobs_queued(), 0u);
}

TEST(AttachmentQueue, FullRequestQueueLosesTheTransferWithItsNotice) {
  // The zero leaves the request queue without any room, so the very first job cannot be queued.
  ScreenTestApp t(0);
  t.app->is_online = true;
  start_transfer(*t.app, 10, "f", 5, DownloadRequest{ID, "/tmp/x"});
  ASSERT_TRUE(t.app->notice);
  EXPECT_EQ(t.app->notice->text, QUEUE_FULL_RETRY_TEXT);
  EXPECT_TRUE(t.app->transfers.empty());
}

TEST_F(Attachments, VoiceMessageRowFetchesOnClickAndShowsLoading) {
  HeadlessFrame ui;
  json message{{"id", 1}, {"file", ID}, {"filename", "voice.ogg"}, {"size", 2000}};
  ui.frame([&] { draw_attachment(app(), message); });
  EXPECT_TRUE(ui.drew_text("Голосовое сообщение"));
  EXPECT_TRUE(ui.drew_text("circle-play"));
  ui.click_at({100, 23}, [&] { draw_attachment(app(), message); });
  // The click queues one fetch and remembers which file is awaited; from the next frame on the row
  // shows that it is loading.
  EXPECT_EQ(app().awaited_voice_message, ID);
  EXPECT_EQ(jobs_queued(), 1u);
  ui.frame([&] { draw_attachment(app(), message); });
  EXPECT_TRUE(ui.drew_text("Загрузка…"));
}

TEST_F(Attachments, PlayingVoiceMessageShowsItsProgressAndAClickStopsIt) {
  HeadlessFrame ui;
  {
    // The clip slot is guarded by the engine's lock. The block releases it before the rows are
    // drawn.
    std::lock_guard held(app().voice_engine->lock);
    // 2.4 s into a 9.6 s clip.
    app().voice_engine->clip = SoundClip{ID, std::vector<float>(9 * 48000 + 28800), 2 * 48000 + 19200, 1.0f};
  }
  json message{{"id", 1}, {"file", ID}, {"filename", "voice.ogg"}, {"size", 2000}};
  // A second row with a different id shows that only the row whose file matches the clip is drawn
  // as playing.
  json other{{"id", 2}, {"file", std::string(40, 'z')}, {"filename", "b.ogg"}, {"size", 2000}};
  ui.frame([&] {
    draw_attachment(app(), message);
    draw_attachment(app(), other);
  });
  // Both times are rounded to the nearest second: 2.4 becomes 2, and 9.6 becomes 10 where
  // truncation would give 9.
  EXPECT_TRUE(ui.drew_text("2 / 10 с"));
  EXPECT_TRUE(ui.drew_text("circle-stop"));
  EXPECT_TRUE(ui.drew_text("Голосовое сообщение"));  // the other one
  ui.click_at({100, 23}, [&] { draw_attachment(app(), message); });
  {
    std::lock_guard held(app().voice_engine->lock);
    EXPECT_FALSE(app().voice_engine->clip) << "the stop button empties the clip slot";
  }
  // The click on a playing row only stops it and does not fetch the file again.
  EXPECT_EQ(jobs_queued(), 0u);
  ui.frame([&] { draw_attachment(app(), message); });
  EXPECT_TRUE(ui.drew_text("circle-play"));
  EXPECT_TRUE(ui.drew_text("Голосовое сообщение"));
}

TEST_F(Attachments, AClipPlayedToItsEndNoLongerShowsAsPlaying) {
  HeadlessFrame ui;
  {
    std::lock_guard held(app().voice_engine->lock);
    // The position equals the number of samples, 48,000, so nothing is left to play.
    app().voice_engine->clip = SoundClip{ID, std::vector<float>(48000), 48000, 1.0f};
  }
  json message{{"id", 1}, {"file", ID}, {"filename", "voice.ogg"}, {"size", 2000}};
  ui.frame([&] { draw_attachment(app(), message); });
  EXPECT_FALSE(ui.drew_text("circle-stop"));
  EXPECT_TRUE(ui.drew_text("Голосовое сообщение"));
  EXPECT_FALSE(playing_clip(app()));
  // Taken only after playing_clip has returned, and held to the end of the test.
  std::lock_guard held(app().voice_engine->lock);
  EXPECT_FALSE(app().voice_engine->clip) << "the finished clip leaves its slot";
}

TEST_F(Attachments, ImageIsAskedForOnceAndShownWhenItsTextureArrives) {
  HeadlessFrame ui;
  json message{{"id", 1}, {"file", ID}, {"filename", "cat.png"}, {"size", 2000}};
  ui.frame([&] { draw_attachment(app(), message); });
  // The second frame finds the id in art_requested and queues no further job, so drawing every
  // frame does not repeat the request.
  ui.frame([&] { draw_attachment(app(), message); });
  EXPECT_EQ(jobs_queued(), 1u);
  EXPECT_TRUE(app().textures.art_requested.count(ID));
  // Four bytes for each pixel.
  std::vector<std::uint8_t> pixels(2000 * 1000 * 4, 200);
  app().textures.put(ID, pixels.data(), 2000, 1000);
  ui.frame([&] { draw_attachment(app(), message); });
  // 430 x 215, then the file row below it.
  EXPECT_TRUE(ui.drew_text(attachment_label("cat.png", 2000)));
  // This point lies inside the 430 × 215 preview, and a click there opens the photo dialog for the
  // file.
  ui.click_at({200, 100}, [&] { draw_attachment(app(), message); });
  EXPECT_EQ(app().dialog_kind, "photo");
  EXPECT_EQ(app().dialog_data.value("file", ""), ID);
}

// A drop is ignored without a notice while another dialog is open or the room takes no files,
// unlike a pick, which explains its refusal. Where files are allowed, a bad path is reported as
// usual.
TEST_F(Attachments, DroppedFilesCountOnlyWhereTheyMayBeSent) {
  auto file = folder_.file("drop.txt", 3);
  app().dialog_kind = "settings";
  drop_attachments(app(), {file});
  EXPECT_EQ(app().dialog_kind, "settings");
  app().dialog_kind.clear();
  app().current_room = 11;  // no attach right
  drop_attachments(app(), {file});
  EXPECT_EQ(app().dialog_kind, "");
  EXPECT_EQ(notice(), "");
  app().current_room = 10;
  drop_attachments(app(), {file, folder_.path().string()});
  EXPECT_EQ(notice(), NOTICE_PICK_UNREADABLE);
  drop_attachments(app(), {file});
  EXPECT_EQ(app().dialog_kind, "upload");
}

TEST_F(Attachments, AttachButtonHandsTheChosenFilesToTheChecks) {
  // An empty list stands for a cancelled dialog; the single-file calls return nothing because this
  // path uses only open_files.
  class Chooser final : public FileDialog {
   public:
    std::vector<std::string> files;
    std::optional<std::string> open_file(const std::string&, const std::optional<FileDialogFilter>&) override {
      return std::nullopt;
    }
    std::vector<std::string> open_files(const std::string&) override { return files; }
    std::optional<std::string> save_file(const std::string&, const std::string&) override { return std::nullopt; }
  };
  auto chooser = std::make_unique<Chooser>();
  // Ownership moves to the fakes on the next line, so this plain pointer is how the test still
  // reaches the chooser.
  Chooser* raw = chooser.get();
  fakes_of(app()).file_dialog = std::move(chooser);
  pick_attachments_from_dialog(app());  // cancelled
  EXPECT_EQ(app().dialog_kind, "");
  EXPECT_EQ(notice(), "");
  raw->files = {folder_.file("one.txt", 5), folder_.file("two.txt", 6)};
  pick_attachments_from_dialog(app());
  EXPECT_EQ(app().dialog_kind, "upload");
  EXPECT_EQ(app().uploads.size(), 2u);
}

TEST_F(Attachments, SaveButtonDownloadsToTheChosenPathInTheOpenRoom) {
  // Records the name offered to the user and answers with a fixed target, where nullopt means the
  // dialog was cancelled.
  class Saver final : public FileDialog {
   public:
    std::string proposed;
    std::optional<std::string> target;
    std::optional<std::string> open_file(const std::string&, const std::optional<FileDialogFilter>&) override {
      return std::nullopt;
    }
    std::vector<std::string> open_files(const std::string&) override { return {}; }
    std::optional<std::string> save_file(const std::string&, const std::string& name) override {
      proposed = name;
      return target;
    }
  };
  auto saver = std::make_unique<Saver>();
  Saver* raw = saver.get();
  fakes_of(app()).file_dialog = std::move(saver);
  HeadlessFrame ui;
  json message{{"id", 1}, {"file", ID}, {"filename", "../../secret/отчёт.pdf"}, {"size", 4096}};
  ui.frame([&] { draw_attachment(app(), message); });
  ui.click_at({14, 14}, [&] { draw_attachment(app(), message); });
  // The folders in the message's file name are stripped before the name is proposed.
  EXPECT_EQ(raw->proposed, "отчёт.pdf");
  EXPECT_TRUE(app().transfers.empty());  // cancelled
  raw->target = (folder_.path() / "сохранено.pdf").string();
  ui.click_at({14, 14}, [&] { draw_attachment(app(), message); });
  ASSERT_EQ(app().transfers.size(), 1u);
  // The transfer is named after the path the user chose, while its size comes from the message.
  EXPECT_EQ(app().transfers[0]->name, "сохранено.pdf");
  EXPECT_EQ(app().transfers[0]->size, 4096u);
  EXPECT_EQ(app().transfers[0]->room, 10);
  EXPECT_TRUE(app().transfers[0]->is_download);
}

TEST_F(Attachments, VoiceMessageIconSitsAtTheRowsLeftInItsCentre) {
  HeadlessFrame ui;
  json message{{"id", 1}, {"file", ID}, {"filename", "voice.ogg"}, {"size", 2000}};
  ui.frame([&] { draw_attachment(app(), message); });
  const DrawnText* icon = ui.find_text("circle-play");
  ASSERT_NE(icon, nullptr);
  const DrawnText* text = ui.find_text("Голосовое сообщение");
  ASSERT_NE(text, nullptr);
  EXPECT_FLOAT_EQ(text->pos.x, 45);
  // The icon's size serves as both its width and its height, so half of it added to the corner
  // gives the centre, expected within 2 px of (23, 23).
  EXPECT_NEAR(icon->pos.x + icon->size / 2, 23, 2);
  EXPECT_NEAR(icon->pos.y + icon->size / 2, 23, 2);
}
