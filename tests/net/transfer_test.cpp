/*
 * Runs transfers and media jobs directly, without a session, against a scripted HTTPS server on
 * loopback, and checks both the outcome returned and the requests recorded. A Fixture joins the
 * server, a scratch folder, an event channel and an abort flag, and its context() hands these to
 * the job under test. An outcome holding JSON is a success with something to pass on, a JobError
 * carries the text for the user, and std::monostate is an end with nothing more to report. Tests
 * set the server's handler before running a job, since a request without one is answered with 404.
 * Jobs run on the test's own thread, so their results can be checked as soon as the call returns.
 */
#include "state/network_config.h"
#include "net/transfer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "net/media_jobs_http.h"
#include "transfer_test_server.h"

using namespace transfer_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Forty letters and digits. Tests spoil it in one way at a time: substr(1) is one character short,
// and substr(1) + "-" has the right length but a character that is refused.
const std::string ID = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcd";

// Sets or, given a null value, unsets an environment variable and puts the former state back at
// the end of the scope. Nested objects for one name undo each other correctly because locals are
// destroyed in reverse order.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, because the pointer from getenv may not survive setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  // Empty when the variable did not exist, in which case the destructor removes it instead of
  // setting it to an empty string.
  std::optional<std::string> old_;
};

struct Fixture {
  // A proxy set in the surroundings must not carry the loopback requests.
  ScopedEnv no_proxy{"no_proxy", "localhost,127.0.0.1"};
  TransferTestServer server;
  // Jobs send into first through the context's sink; tests read what was told to the interface
  // from second.
  std::pair<Sender<UiEvent>, Receiver<UiEvent>> ui = make_channel<UiEvent>(UI_EVENT_QUEUE_CAPACITY);
  // Shared with every context made here, so storing true reaches a transfer already running.
  std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);
  fs::path dir;

  Fixture() {
    // Process id and random number keep parallel test runs out of each other's folders.
    dir = fs::temp_directory_path() /
          ("kestrune-transfer-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  MediaJobContext context() {
    return MediaJobContext{UiEventSink{ui.first, nullptr, nullptr},
                           server.base_url(),
                           "tok-123",
                           server.ca_file(),
                           abort,
                           shared_network_texts()};
  }
  // Fills the file with pattern_byte, so its content can be compared with pattern(size) or with
  // what the server received.
  fs::path file(const std::string& name, std::uint64_t size) {
    fs::path p = dir / name;
    std::ofstream out(p, std::ios::binary);
    for (std::uint64_t i = 0; i < size; ++i) out.put(char(pattern_byte(i)));
    return p;
  }
  // Names only, sorted because directory iteration has no fixed order. Comparing the whole list
  // also reveals a temporary file left behind.
  std::vector<fs::path> entries() const {
    std::vector<fs::path> all;
    for (auto& e : fs::directory_iterator(dir)) all.push_back(e.path().filename());
    std::sort(all.begin(), all.end());
    return all;
  }
};

// size is the announced length: an upload's file must have exactly this many bytes, and a download
// must deliver exactly this many.
std::shared_ptr<TransferJob> job_of(std::uint64_t size, bool download, std::int64_t room = 10) {
  auto job = std::make_shared<TransferJob>();
  job->name = "f";
  job->room = room;
  job->size = size;
  job->is_download = download;
  return job;
}

// "<no error>" stands for both a JSON result and a silent end, so tests that care which of them it
// was check the variant as well.
std::string error_of(const JobOutcome& outcome) {
  if (auto* e = std::get_if<JobError>(&outcome)) return e->message;
  return "<no error>";
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pattern(std::uint64_t n) {
  std::string s(n, '\0');
  for (std::uint64_t i = 0; i < n; ++i) s[i] = char(pattern_byte(i));
  return s;
}

}  // namespace

TEST(Transfer, UploadSendsTheFileWithItsNameAndTokenAndEndsInSend) {
  Fixture f;
  f.server.on_request([](const RecordedRequest&) { return Answer{200, ID}; });
  auto path = f.file("report.pdf", 200'000);
  auto job = job_of(200'000, false, 77);
  // The room in the result comes from the job (77) and the reply from the request (5).
  auto outcome = run_transfer(f.context(), UploadRequest{"отчёт.pdf", path.string(), {}, "подпись", 5}, job);
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(outcome)) << error_of(outcome);
  EXPECT_EQ(std::get<nlohmann::json>(outcome),
            (nlohmann::json{{"t", "send"}, {"file", ID}, {"body", "подпись"}, {"room", 77}, {"reply", 5}}));
  // The comparison above ignores key order. This one pins the text itself: keys sorted, Cyrillic
  // left as UTF-8 and not escaped.
  EXPECT_EQ(std::get<nlohmann::json>(outcome).dump(),
            R"({"body":"подпись","file":")" + ID + R"(","reply":5,"room":77,"t":"send"})");
  EXPECT_EQ(job->done.load(), 200'000u);
  auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/ks/files/77");
  EXPECT_EQ(r.headers.at("authorization"), "Bearer tok-123");
  EXPECT_EQ(r.headers.at("x-filename"), filename_header_value("отчёт.pdf"));
  EXPECT_EQ(r.headers.at("content-length"), "200000");
  // The test server never sends an interim 100 answer, so a client that asked for one would be
  // left waiting for it.
  EXPECT_EQ(r.headers.count("expect"), 0u);
  EXPECT_EQ(r.headers.count("content-type"), 0u);
  EXPECT_EQ(r.body, pattern(200'000));
}

// Every answer carries a valid id, so the refusal must come from the status alone. The 302 row
// also shows that redirects are reported, not followed.
TEST(Transfer, UploadAnswersOtherThan2xxShowTheirTexts) {
  struct Case {
    int status;
    std::string text;
  } cases[] = {{403, network_texts().no_send_right},
               {507, network_texts().storage_full},
               {500, "HTTP 500"},
               {404, "HTTP 404"},
               {302, "HTTP 302"},
               {101, "HTTP 101"}};
  for (const auto& c : cases) {
    Fixture f;
    f.server.on_request([&](const RecordedRequest&) { return Answer{c.status, ID}; });
    auto outcome =
        run_transfer(f.context(), UploadRequest{"a.txt", f.file("a.txt", 10).string(), {}, "", 0}, job_of(10, false));
    EXPECT_EQ(error_of(outcome), c.text) << c.status;
  }
  // Any 2xx will do, here 201. With an empty path the three bytes in the request are the content.
  Fixture f;
  f.server.on_request([](const RecordedRequest&) { return Answer{201, ID}; });
  auto outcome = run_transfer(f.context(), UploadRequest{"a.txt", "", {1, 2, 3}, "", 0}, job_of(3, false));
  EXPECT_TRUE(std::holds_alternative<nlohmann::json>(outcome)) << error_of(outcome);
}

// Covers other lengths, a trailing newline, a wrong character at the right length, nothing at all
// and an oversized body. The newline row means the answer must not be trimmed before the check.
TEST(Transfer, UploadAnswerMustBeExactlyAnId) {
  for (std::string body : {std::string("abc"), ID + "\n", ID.substr(1), ID + "x", ID.substr(1) + "-", std::string(),
                           std::string(5000, 'a')}) {
    Fixture f;
    f.server.on_request([&](const RecordedRequest&) { return Answer{200, body}; });
    auto outcome = run_transfer(f.context(), UploadRequest{"a", "", {1}, "", 0}, job_of(1, false));
    EXPECT_EQ(error_of(outcome), network_texts().bad_answer) << body.size();
  }
}

TEST(Transfer, FileThatChangedSincePickingFailsBeforeAnyRequest) {
  Fixture f;
  // The file has 11 bytes, so announcing 10 stands for a file that grew and announcing 12 for one
  // that shrank.
  auto path = f.file("grown.bin", 11);
  EXPECT_EQ(error_of(run_transfer(f.context(), UploadRequest{"g", path.string(), {}, "", 0}, job_of(10, false))),
            network_texts().file_changed);
  EXPECT_EQ(error_of(run_transfer(f.context(), UploadRequest{"g", path.string(), {}, "", 0}, job_of(12, false))),
            network_texts().file_changed);
  // A folder is refused with the same text as a changed file.
  EXPECT_EQ(error_of(run_transfer(f.context(), UploadRequest{"d", f.dir.string(), {}, "", 0}, job_of(1, false))),
            network_texts().file_changed);
  EXPECT_TRUE(f.server.requests().empty());
}

TEST(Transfer, UploadFromMemoryShowsNoProgressUntilItEnds) {
  Fixture f;
  f.server.on_request([](const RecordedRequest&) { return Answer{200, ID}; });
  auto job = job_of(3000, false);
  std::vector<std::uint8_t> png(3000, 9);
  auto outcome = run_transfer(f.context(), UploadRequest{"Kestrune.png", "", png, "", 0}, job);
  EXPECT_TRUE(std::holds_alternative<nlohmann::json>(outcome)) << error_of(outcome);
  // Content sent from memory leaves done at 0 even after success, unlike a file upload, which ends
  // with done equal to its size.
  EXPECT_EQ(job->done.load(), 0u);
  EXPECT_EQ(f.server.requests().at(0).body_size, 3000u);
}

TEST(Transfer, FileNameHeaderIsUrlSafeBase64WithoutPadding) {
  EXPECT_EQ(filename_header_value("a"), "YQ");
  EXPECT_EQ(filename_header_value("ab"), "YWI");
  EXPECT_EQ(filename_header_value("abc"), "YWJj");
  // The bits 11111011 11111111 split into 62, 63 and, filled up with zeros, 60. The URL-safe
  // alphabet writes these as "-", "_" and "8", where the ordinary one would begin with "+/".
  EXPECT_EQ(filename_header_value("\xFB\xFF"), "-_8");
  EXPECT_EQ(filename_header_value("я"), "0Y8");
  std::string all;
  // The run of bytes 1 to 255 produces both special values: the triple starting at 250 opens with
  // 62, and the one starting at 253 opens with 63.
  for (int i = 1; i < 256; ++i) all += char(i);
  auto value = filename_header_value(all);
  EXPECT_EQ(value.find_first_of("=+/"), std::string::npos);
}

TEST(Transfer, DownloadOfExactlyTheAnnouncedSizeReplacesTheTarget) {
  Fixture f;
  f.server.on_request([](const RecordedRequest&) {
    Answer a;
    a.generated_size = 300'000;
    return a;
  });
  auto target = f.file("song.ogg", 5);  // an older file of that name
  auto job = job_of(300'000, true);
  auto outcome = run_transfer(f.context(), DownloadRequest{ID, target}, job);
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(outcome)) << error_of(outcome);
  EXPECT_EQ(std::get<nlohmann::json>(outcome), (nlohmann::json{{"t", "saved"}}));
  EXPECT_EQ(read_all(target), pattern(300'000));
  // Nothing but the target remains, so the temporary file took the old file's place and no copy
  // was left.
  EXPECT_EQ(f.entries(), (std::vector<fs::path>{"song.ogg"}));
  auto r = f.server.requests().at(0);
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/ks/media/" + ID);
  EXPECT_EQ(r.headers.at("authorization"), "Bearer tok-123");
}

// The rows are one byte too many, one too few, nothing at all, and the right size under a wrong
// status. In each case the older three-byte file must survive untouched.
TEST(Transfer, DownloadOfAnyOtherSizeLeavesTheTargetAndNoTemporaryFile) {
  struct Case {
    std::uint64_t sent;
    int status;
    std::string text;
  } cases[] = {{100'001, 200, network_texts().too_long},
               {99'999, 200, network_texts().too_short},
               {0, 200, network_texts().too_short},
               {100'000, 404, "HTTP 404"},
               {100'000, 302, "HTTP 302"}};
  for (const auto& c : cases) {
    Fixture f;
    f.server.on_request([&](const RecordedRequest&) {
      Answer a{c.status};
      a.generated_size = c.sent;
      return a;
    });
    auto target = f.file("keep.bin", 3);
    auto outcome = run_transfer(f.context(), DownloadRequest{ID, target}, job_of(100'000, true));
    EXPECT_EQ(error_of(outcome), c.text) << c.sent << " " << c.status;
    EXPECT_EQ(read_all(target), pattern(3));
    EXPECT_EQ(f.entries(), (std::vector<fs::path>{"keep.bin"})) << c.sent;
  }
}

TEST(Transfer, DownloadChecksItsIdAndFolderBeforeAnyRequest) {
  Fixture f;
  // One character short, one too long, two forbidden characters at the right length, and a path
  // that would climb out of the media address.
  for (std::string id : {ID.substr(1), ID + "a", ID.substr(1) + "-", ID.substr(1) + "_", std::string("../etc/passwd")})
    EXPECT_EQ(error_of(run_transfer(f.context(), DownloadRequest{id, f.dir / "x"}, job_of(1, true))),
              network_texts().bad_file);
  // Neither "/" nor a path ending in ".." names a file to write, so both fail before the network
  // is used.
  EXPECT_EQ(error_of(run_transfer(f.context(), DownloadRequest{ID, "/"}, job_of(1, true))),
            network_texts().no_target_folder);
  EXPECT_EQ(error_of(run_transfer(f.context(), DownloadRequest{ID, f.dir / ".."}, job_of(1, true))),
            network_texts().no_target_folder);
  EXPECT_TRUE(f.server.requests().empty());
  f.server.on_request([](const RecordedRequest&) {
    Answer a;
    a.generated_size = 10;
    return a;
  });
  // Here the path does name a file but its folder is missing. The server has an answer ready, and
  // the test asks only for some error, not for a certain text.
  auto missing = run_transfer(f.context(), DownloadRequest{ID, f.dir / "no-such-folder" / "x"}, job_of(10, true));
  EXPECT_NE(error_of(missing), "<no error>");
}

TEST(Transfer, CancellingMidDownloadLeavesNothingBehind) {
  Fixture f;
  f.server.on_request([](const RecordedRequest&) {
    Answer a;
    // At 65536 bytes every 20 ms the whole body needs 763 pieces and over 15 seconds, so finishing
    // within the 10 seconds checked below is possible only if the cancel cut it short.
    a.generated_size = 50'000'000;
    a.piece_delay = 20ms;
    return a;
  });
  auto target = f.file("movie.mkv", 4);
  auto job = job_of(50'000'000, true);
  // Waits for 200,000 bytes, more than three pieces, so the cancel lands in the middle of the body
  // and not before the start.
  std::thread canceller([&] {
    while (job->done.load() < 200'000) std::this_thread::sleep_for(2ms);
    job->cancel();
  });
  auto started = std::chrono::steady_clock::now();
  auto outcome = run_transfer(f.context(), DownloadRequest{ID, target}, job);
  canceller.join();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome)) << error_of(outcome);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(read_all(target), pattern(4));
  EXPECT_EQ(f.entries(), (std::vector<fs::path>{"movie.mkv"}));
}

// Uses the connection's abort flag where the previous test used the job's own cancel. Both must
// end in std::monostate, so no error is shown.
TEST(Transfer, EndOfTheConnectionAbortsAnUploadWithoutAReport) {
  Fixture f;
  f.server.on_request([](const RecordedRequest&) { return Answer{200, ID}; });
  auto path = f.file("big.bin", 30'000'000);
  auto job = job_of(30'000'000, false);
  // The first progress proves that the upload is under way. The file is large so that plenty is
  // still unsent when the flag is set.
  std::thread aborter([&] {
    while (job->done.load() == 0) std::this_thread::sleep_for(1ms);
    f.abort->store(true);
  });
  auto outcome = run_transfer(f.context(), UploadRequest{"big.bin", path.string(), {}, "", 0}, job);
  aborter.join();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome)) << error_of(outcome);
  EXPECT_LT(job->done.load(), 30'000'000u);
}

TEST(Transfer, TransferCancelledBeforeItsTurnNeverStarts) {
  Fixture f;
  auto job = job_of(1, true);
  job->cancel();
  // Goes through the queued job's run() instead of run_transfer. Had a request gone out, the
  // server's 404 would have produced an error in place of std::monostate.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      make_transfer_job(DownloadRequest{ID, f.dir / "x"}, job)->run(f.context())));
  EXPECT_TRUE(f.server.requests().empty());
}

TEST(Transfer, HttpsProxyFromTheEnvironmentCarriesTheTransfer) {
  Fixture f;
  ConnectProxy proxy;
  f.server.on_request([](const RecordedRequest&) {
    Answer a;
    a.generated_size = 1000;
    return a;
  });
  std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  // These four are declared after the fixture and so are undone before it, which gives back its
  // own no_proxy value.
  ScopedEnv https_proxy("https_proxy", proxy_url.c_str());
  // Cleared so that a proxy configured on the machine cannot compete with the one under test.
  ScopedEnv upper("HTTPS_PROXY", nullptr);
  // Replaces the fixture's exemption for localhost, under which the request would go past the
  // proxy.
  ScopedEnv no_proxy("no_proxy", "");
  ScopedEnv no_proxy_upper("NO_PROXY", nullptr);
  auto outcome = run_transfer(f.context(), DownloadRequest{ID, f.dir / "via-proxy"}, job_of(1000, true));
  EXPECT_TRUE(std::holds_alternative<nlohmann::json>(outcome)) << error_of(outcome);
  // The proxy sees host and port only, as the request itself travels inside the TLS tunnel.
  EXPECT_EQ(proxy.targets(), (std::vector<std::string>{"CONNECT localhost:" + std::to_string(f.server.port())}));
}

// ---- voice messages and images ----

TEST(MediaJobs, VoiceMessageUploadSizesAreCheckedBeforeAnyRequest) {
  Fixture f;
  f.server.on_request([](const RecordedRequest&) { return Answer{200, ID}; });
  // An empty recording and one of 1,500,001 bytes are both refused locally, which the empty
  // request list below confirms.
  EXPECT_EQ(error_of(make_voice_upload_job({}, 3, 0)->run(f.context())), network_texts().bad_recording_size);
  EXPECT_EQ(error_of(make_voice_upload_job(std::vector<std::uint8_t>(1'500'001, 1), 3, 0)->run(f.context())),
            network_texts().bad_recording_size);
  EXPECT_TRUE(f.server.requests().empty());
  // Both ends of the accepted range: a single byte and the exact limit.
  for (std::size_t size : {std::size_t(1), VOICE_MESSAGE_MAX_BYTES}) {
    auto outcome = make_voice_upload_job(std::vector<std::uint8_t>(size, 1), 3, 9)->run(f.context());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome)) << error_of(outcome);
    // No waiting is needed, since the event is already in the channel when run() returns.
    auto event = f.ui.second.try_recv();
    ASSERT_TRUE(event);
    ASSERT_TRUE(std::holds_alternative<LocalEvent>(*event));
    EXPECT_EQ(*event_json(*event), (nlohmann::json{{"t", "upload_note"}, {"file", ID}, {"reply", 9}, {"room", 3}}));
  }
  // The last request belongs to the larger recording. Its size is read from body_size because the
  // recorded body stops at one MiB.
  auto r = f.server.requests().back();
  EXPECT_EQ(r.target, "/ks/files/3");
  EXPECT_EQ(r.headers.at("x-filename"), filename_header_value("Kestrune-voice.ogg"));
  EXPECT_EQ(r.body_size, VOICE_MESSAGE_MAX_BYTES);
}

TEST(MediaJobs, VoiceMessageUploadNeedsAnIdInTheAnswer) {
  Fixture f;
  f.server.on_request([](const RecordedRequest&) { return Answer{200, "<html>ok</html>"}; });
  EXPECT_EQ(error_of(make_voice_upload_job({1, 2}, 3, 0)->run(f.context())), network_texts().bad_answer);
  // The body is a valid id this time, so the status decides. Voice uploads show the plain "HTTP
  // 403", where a file upload has its own text for a missing right.
  f.server.on_request([](const RecordedRequest&) { return Answer{403, ID}; });
  EXPECT_EQ(error_of(make_voice_upload_job({1, 2}, 3, 0)->run(f.context())), "HTTP 403");
  EXPECT_FALSE(f.ui.second.try_recv());
}

// Pairs each limit with the size one byte above it, for recordings and images. At the limit the
// bytes arrive as an event and the outcome is silent; above it there is an error and no event.
TEST(MediaJobs, FetchesDeliverUpToTheirLimitAndRefuseOneByteMore) {
  struct Case {
    bool voice;
    std::uint64_t size;
    std::string text;  // empty: delivered
  } cases[] = {{true, VOICE_MESSAGE_MAX_BYTES, ""},
               {true, VOICE_MESSAGE_MAX_BYTES + 1, network_texts().recording_too_long},
               {false, IMAGE_MAX_BYTES, ""},
               {false, IMAGE_MAX_BYTES + 1, network_texts().image_too_large}};
  for (const auto& c : cases) {
    Fixture f;
    f.server.on_request([&](const RecordedRequest&) {
      Answer a;
      a.generated_size = c.size;
      return a;
    });
    auto job = c.voice ? make_voice_fetch_job(ID) : make_image_fetch_job(ID);
    auto outcome = job->run(f.context());
    // Read before the cases part, because a refused fetch must also be shown to have sent nothing.
    auto event = f.ui.second.try_recv();
    if (c.text.empty()) {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome)) << error_of(outcome);
      ASSERT_TRUE(event);
      if (c.voice) {
        EXPECT_EQ(std::get<VoiceMessageEvent>(*event).media_id, ID);
        EXPECT_EQ(std::get<VoiceMessageEvent>(*event).bytes.size(), c.size);
      } else {
        EXPECT_EQ(std::get<ImageEvent>(*event).bytes.size(), c.size);
      }
    } else {
      EXPECT_EQ(error_of(outcome), c.text);
      EXPECT_FALSE(event);
    }
  }
  Fixture f;
  EXPECT_EQ(error_of(make_image_fetch_job(ID.substr(1) + "_")->run(f.context())), network_texts().bad_file);
  EXPECT_TRUE(f.server.requests().empty());
}

TEST(Transfer, TemporaryDownloadFileIsHiddenBesideTheTargetAndGoneUnlessKept) {
  Fixture f;
  std::string error;
  fs::path kept_path;
  {
    auto temp = TempDownloadFile::create(f.dir, error);
    ASSERT_TRUE(temp) << error;
    std::string name = temp->path().filename().string();
    // ".tmp" and six letters or digits make ten characters. The leading dot hides the file.
    ASSERT_EQ(name.size(), 10u);
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    EXPECT_TRUE(
        std::all_of(name.begin() + 4, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
    EXPECT_EQ(temp->path().parent_path(), f.dir);
    // Written to on purpose: a file with content must vanish too when the object goes out of scope
    // without persist().
    EXPECT_TRUE(temp->write(reinterpret_cast<const std::uint8_t*>("abc"), 3, error));
  }
  EXPECT_TRUE(f.entries().empty());
  {
    auto temp = TempDownloadFile::create(f.dir, error);
    ASSERT_TRUE(temp);
    temp->write(reinterpret_cast<const std::uint8_t*>("xyz"), 3, error);
    // After persist() the end of the scope must leave the file alone under its new name.
    ASSERT_TRUE(temp->persist(f.dir / "final.txt", error)) << error;
  }
  EXPECT_EQ(f.entries(), (std::vector<fs::path>{"final.txt"}));
  EXPECT_EQ(read_all(f.dir / "final.txt"), "xyz");
  EXPECT_FALSE(TempDownloadFile::create(f.dir / "missing", error));
  EXPECT_FALSE(error.empty());
}

TEST(Transfer, PipeInPlaceOfThePickedFileFailsInsteadOfWaiting) {
  Fixture f;
  auto fifo = f.dir / "pipe";
  // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
  // here, so a plain open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(error_of(run_transfer(f.context(), UploadRequest{"p", fifo.string(), {}, "", 0}, job_of(10, false))),
            network_texts().file_changed);
}
