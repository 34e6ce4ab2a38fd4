// Transfers and media jobs run by the real session against the loopback
// service: what reaches the service and what the interface is told.
#include <gtest/gtest.h>

#include <condition_variable>

#include "net/media_jobs_http.h"
#include "net/transfer.h"
#include "session_harness.h"

namespace {

nlohmann::json next_error(Client& client) { return client.events().next_type("error"); }

// Letters repeat a to z, so byte 26 is 'a' again. A size passed to transfer_job should match the
// size written here.
std::string write_file(const std::filesystem::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < size; ++i) out.put(char('a' + i % 26));
  return path.string();
}

// Holds its pool thread until released, counting how many run at once.
struct Gate {
  // Guards the four counters. Jobs and the test both use changed, so a wake-up may come from
  // either side and waits need a predicate.
  std::mutex lock;
  std::condition_variable changed;
  // running falls when a job leaves, while started only grows and so doubles as a ticket number.
  int running = 0, peak = 0, started = 0, released = 0;
};
class GateJob final : public MediaJob {
 public:
  explicit GateJob(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  JobOutcome run(const MediaJobContext& context) override {
    std::unique_lock held(gate_->lock);
    ++gate_->running;
    ++gate_->started;
    gate_->peak = std::max(gate_->peak, gate_->running);
    gate_->changed.notify_all();
    // Taken under the lock right after the increment, so tickets follow starting order. With
    // released at 1, ticket 1 may go while tickets 2 to 4 keep waiting.
    int ticket = gate_->started;
    // Waiting gives up the lock so that other jobs can enter. The ten-second limit keeps a test
    // that failed before releasing from holding the pool thread forever.
    gate_->changed.wait_for(held, 10s, [&] { return gate_->released >= ticket || context.aborted(); });
    --gate_->running;
    return std::monostate{};
  }

 private:
  std::shared_ptr<Gate> gate_;
};

}  // namespace

TEST_F(SessionTest, UploadedFileBecomesAMessageWithItsIdAndDownloadsBack) {
  auto client = signed_in();
  auto path = write_file(home_.path() / "notes.txt", 5000);
  auto up = transfer_job(5000, 10, false);
  ASSERT_TRUE(client->send_command(make_transfer_job(UploadRequest{"заметки.txt", path, {}, "вот файл", 0}, up)));
  // The "send" request shows that the id returned by the upload was passed on in a chat message,
  // not merely stored.
  ASSERT_TRUE(service_->wait_for_requests("send", 1, 5s));
  auto send = service_->requests("send").at(0);
  std::string id = send.value("file", "");
  EXPECT_TRUE(is_media_id(id)) << send.dump();
  EXPECT_EQ(send.value("body", ""), "вот файл");
  EXPECT_EQ(send.value("room", 0), 10);
  EXPECT_EQ(up->done.load(), 5000u);
  EXPECT_EQ(service_->stored_media(id).value_or("").size(), 5000u);

  auto target = home_.path() / "copy.txt";
  auto down = transfer_job(5000, 10, true);
  ASSERT_TRUE(client->send_command(make_transfer_job(DownloadRequest{id, target}, down)));
  // Waiting for "saved" matters: before it the target may not yet exist under its final name.
  EXPECT_FALSE(client->events().next_type("saved").is_null());
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), *service_->stored_media(id));
}

TEST_F(SessionTest, RefusedUploadsShowTheirNotices) {
  auto client = signed_in();
  auto path = write_file(home_.path() / "a.bin", 10);
  struct Case {
    int status;
    std::string notice;
  } cases[] = {{403, "Не удалось передать файл: Нет права на отправку в этот канал"},
               {507, "Не удалось передать файл: Лимит хранения исчерпан"},
               {500, "Не удалось передать файл: HTTP 500"},
               {301, "Не удалось передать файл: HTTP 301"}};
  // Each error is awaited before the next status is set, so a notice cannot be matched with
  // another case's answer.
  for (const auto& c : cases) {
    service_->set_http_error(c.status);
    ASSERT_TRUE(
        client->send_command(make_transfer_job(UploadRequest{"a.bin", path, {}, "", 0}, transfer_job(10, 10, false))));
    auto error = next_error(*client);
    EXPECT_EQ(error.value("message", ""), c.notice);
  }
  // Restores normal answers. None of the refused uploads may have led to a message.
  service_->set_http_error(0);
  EXPECT_TRUE(service_->requests("send").empty());
}

TEST_F(SessionTest, FetchedImageAndVoiceMessageReachTheInterface) {
  auto client = signed_in();
  std::string image = service_->store_media(std::string(1000, 'i'));
  std::string voice = service_->store_media(std::string(700, 'v'));
  ASSERT_TRUE(client->send_command(make_image_fetch_job(image)));
  ASSERT_TRUE(client->send_command(make_voice_fetch_job(voice)));
  ASSERT_TRUE(client->send_command(make_voice_upload_job(std::vector<std::uint8_t>(300, 1), 10, 0)));
  auto note = client->events().next_type("upload_note");
  EXPECT_TRUE(is_media_id(note.value("file", ""))) << note.dump();
  EXPECT_EQ(note.value("room", 0), 10);
  bool got_image = false, got_voice = false;
  // The jobs may finish in any order, so both kinds of event are looked for in each round, for
  // about two seconds (100 rounds of 20 ms).
  for (int i = 0; i < 100 && !(got_image && got_voice); ++i) {
    for (auto& e : client->events().media()) {
      if (auto* im = std::get_if<ImageEvent>(&e)) got_image = im->media_id == image && im->bytes.size() == 1000;
      if (auto* vm = std::get_if<VoiceMessageEvent>(&e)) got_voice = vm->media_id == voice && vm->bytes.size() == 700;
    }
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(got_image);
  EXPECT_TRUE(got_voice);
}

// Four gate jobs use up the permits. The fifth and the cancelled download are queued behind them.
TEST_F(SessionTest, AFifthJobWaitsForAPermitAndACancelledTransferEndsSilently) {
  auto client = signed_in();
  auto gate = std::make_shared<Gate>();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(client->send_command(std::make_shared<GateJob>(gate)));
  auto cancelled = transfer_job(10, 10, true);
  // Cancelled before it is queued, so it must end without a request and without an error.
  cancelled->cancel();
  ASSERT_TRUE(
      client->send_command(make_transfer_job(DownloadRequest{std::string(40, 'a'), home_.path() / "x"}, cancelled)));
  {
    std::unique_lock held(gate->lock);
    ASSERT_TRUE(gate->changed.wait_for(held, 5s, [&] { return gate->started == 4; }));
  }
  // Gives a fifth job time to start wrongly; an immediate check could pass by luck.
  std::this_thread::sleep_for(200ms);
  {
    std::lock_guard held(gate->lock);
    EXPECT_EQ(gate->started, 4);
    // Lets ticket 1 alone finish, which frees exactly one permit for the fifth job.
    gate->released = 1;
    gate->changed.notify_all();
  }
  {
    std::unique_lock held(gate->lock);
    EXPECT_TRUE(gate->changed.wait_for(held, 5s, [&] { return gate->started == 5; }));
    // Covers every ticket, so all remaining jobs leave without waiting for their time limit.
    gate->released = 5;
    gate->changed.notify_all();
  }
  // Leaves time for the cancelled download to get its turn, so that the silence checked below
  // means something.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(gate->peak, 4);
  EXPECT_TRUE(client->events().next_type("error", 200ms).is_null());
  EXPECT_TRUE(service_->http_requests().empty());
}
