// The demo service as a client meets it: the records it sends carry what the
// client reads, and a service on a state folder of its own comes back from a
// restart with everything people posted, uploaded and registered.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "net/media_jobs_http.h"
#include "net/transfer.h"
#include "platform/app_data.h"
#include "service_store.h"
#include "session_harness.h"

namespace {

// Exercises the demo service through real client sessions over loopback: requests leave through
// send, and the answers are read from the client's event log. The DemoService fixture runs its
// service on a folder inside the test's temporary home, and restart() builds a new service on that
// same folder, which is how persistence is checked. Waiting for an event moves on past the one
// returned, so a test takes posts in the order it caused them. The last tests look at the stored
// files directly and at the rule for upload ids.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A service that keeps its data in the test's own state folder, as the
// program does, and can be restarted on it.
class DemoService : public SessionTest {
 protected:
  // The base setup runs first because restart() relies on the temporary home folder; the service
  // then in use is the one on the state folder.
  void SetUp() override {
    SessionTest::SetUp();
    restart();
  }
  // Also called in the middle of a test. Clients of the old service should be stopped before that,
  // and new ones made afterwards.
  void restart() {
    // Destroys the old service before the new one is built. The assignment below would otherwise
    // construct the second service while the first still had the same folder in use.
    service_.reset();
    ServiceOptions options;
    options.state_dir = state_dir();
    options.keep_data = true;
    options.record = RecordLimits::for_tests();
    service_ = std::make_unique<LoopbackService>(options);
  }
  std::filesystem::path state_dir() const { return home_.path() / "service-state"; }

  // A client with an app-data folder of its own, as on another computer.
  std::unique_ptr<Client> elsewhere(const std::string& computer) {
    auto client = std::make_unique<Client>(home_.path() / computer, config());
    EXPECT_FALSE(client->events().next_type("login").is_null());
    return client;
  }

  // The newest "post" event of the client for a room.
  nlohmann::json next_post(Client& client, std::int64_t room) {
    return client.events().next(
        [&](const nlohmann::json& e) { return EventLog::type_of(e) == "post" && e.value("room", 0) == room; });
  }
  // Returns the whole event, not the list; callers read "list", which runs from oldest to newest.
  // A time-out gives null, on which at("list") throws and fails the test.
  nlohmann::json history(Client& client, std::int64_t room) {
    client.send(history_request(room));
    return client.events().next(
        [&](const nlohmann::json& e) { return EventLog::type_of(e) == "history" && e.value("room", 0) == room; });
  }
  // Uploads the bytes as a file message to room 10 and returns the file id the client put in its
  // "send" request. The resulting post stays in the event log, so the caller has to take it with
  // next_post before waiting for a later one.
  std::string upload(Client& client, const std::string& name, const std::string& bytes, std::int64_t reply) {
    const auto path = home_.path() / "upload.bin";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the job opens the file. The service is told `name`, not "upload.bin", which is how a test
    // can check the name that was kept.
    std::ofstream(path, std::ios::binary) << bytes;
    auto job = transfer_job(bytes.size(), 10, false);
    // Counted before the job starts, since earlier text messages are "send" requests too. With one
    // already logged, the wait below is for the second, and back() is then the request of this
    // upload.
    const std::size_t sent = service_->requests("send").size();
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(client.send_command(make_transfer_job(UploadRequest{name, path.string(), {}, "", reply}, job)));
    EXPECT_TRUE(service_->wait_for_requests("send", sent + 1, 5s));
    return service_->requests("send").back().value("file", "");
  }
};

}  // namespace

// Collects one record of each kind first and compares them all in a table afterwards, so one wrong
// field does not hide the others.
TEST_F(DemoService, RecordsCarryTheQuoteTheSizeAndIntegerFlags) {
  auto alice = signed_in();
  const nlohmann::json first = history(*alice, 10).at("list").at(0);
  const std::int64_t answered = first.at("id");

  alice->send(send_request_message(10, "Согласна!", answered));
  const nlohmann::json reply = next_post(*alice, 10).at("post");
  const std::string file = upload(*alice, "отчёт.pdf", std::string(5000, 'x'), 0);
  const nlohmann::json attachment = next_post(*alice, 10).at("post");
  // Edits the reply made above. The table then holds the same message twice: `reply` as it was
  // before the edit, with "edited" 0, and `edited` with 1.
  alice->send(edit_request(10, "Согласна полностью!", answered, reply.at("id")));
  const nlohmann::json edited = next_post(*alice, 10).at("post");
  alice->send(send_request_message(10, "ответ на удалённое", 999999));
  const nlohmann::json orphan = next_post(*alice, 10).at("post");

  struct Case {
    const char* what;
    nlohmann::json record;
    const char* key;
    nlohmann::json expected;
  };
  // A JSON number never equals a JSON boolean, so the rows expecting 0 or 1 fail if the service
  // sends false or true.
  const Case cases[] = {
      {"a reply quotes the answered text", reply, "quote", first.at("body")},
      {"a reply to a missing message quotes nothing", orphan, "quote", ""},
      {"a message that answers nothing has no quote", first, "quote", nullptr},
      {"an attachment carries its bytes", attachment, "size", 5000},
      {"an attachment keeps the uploaded name", attachment, "filename", "отчёт.pdf"},
      {"an attachment carries its file id", attachment, "file", file},
      {"a message without a file has no size", first, "size", nullptr},
      {"an edited message is marked with 1", edited, "edited", 1},
      {"an unedited message is marked with 0", reply, "edited", 0},
      {"pin is an integer", first, "pin", 0},
      {"bot is an integer", first, "bot", 0},
  };
  for (const auto& c : cases) {
    const auto it = c.record.find(c.key);
    // A missing key and an explicit null both become null here, so a row expecting nullptr means
    // "no value". The orphan reply differs: its quote has to be an empty string.
    const nlohmann::json got = it == c.record.end() ? nlohmann::json(nullptr) : *it;
    EXPECT_EQ(got, c.expected) << c.what << ": " << c.record.dump();
  }
}

// Alice acts and boris's log is read, which shows that the change goes out to the room and not
// just back to the person who made it.
TEST_F(DemoService, ReactionsAndPinsToggleAndReachTheRoom) {
  auto alice = signed_in();
  auto boris = elsewhere("boris");
  boris->send(login_request("boris", "boris-pass-2", "", ""));
  ASSERT_FALSE(boris->events().next_type("ready").is_null());
  const std::int64_t id = history(*alice, 10).at("list").at(0).at("id");

  alice->send(react_request(10, id, "👍"));
  nlohmann::json seen_by_boris = next_post(*boris, 10).at("post");
  // Asserted before the lines below index element 0 of the list.
  ASSERT_EQ(seen_by_boris.at("reactions").size(), 1u);
  EXPECT_EQ(seen_by_boris["reactions"][0].value("emoji", ""), "👍");
  EXPECT_EQ(seen_by_boris["reactions"][0].value("uid", 0), service_->user_id("alice"));

  // The same emoji from the same person again takes the reaction back, so the list goes from one
  // entry to none.
  alice->send(react_request(10, id, "👍"));
  EXPECT_TRUE(next_post(*boris, 10).at("post").at("reactions").empty());

  alice->send(message_action_request("pin", 10, id));
  EXPECT_EQ(next_post(*boris, 10).at("post").value("pin", -1), 1);
  alice->send(pins_request(10));
  const nlohmann::json pins = alice->events().next_type("pins");
  ASSERT_EQ(pins.at("list").size(), 1u);
  EXPECT_EQ(pins["list"][0].value("id", 0), id);
}

TEST_F(DemoService, ANewAccountStartsWithoutFriends) {
  auto newcomer = start();
  ASSERT_FALSE(newcomer->events().next_type("login").is_null());
  newcomer->send(register_request("zoe", "zoe-pass-9", "Зоя", ""));
  const nlohmann::json state = newcomer->events().next_type("state");
  // A time-out yields null, and at() on null would throw instead of reporting a plain failure.
  ASSERT_TRUE(state.is_object());
  EXPECT_TRUE(state.at("contacts").empty()) << state.at("contacts").dump();

  // The demo friendship is still there for the two it belongs to.
  auto boris = elsewhere("boris");
  boris->send(login_request("boris", "boris-pass-2", "", ""));
  const nlohmann::json boris_state = boris->events().next_type("state");
  ASSERT_EQ(boris_state.at("contacts").size(), 1u);
  // The friendship is stored with the one who asked: boris's contact names alice as its sender.
  EXPECT_EQ(boris_state["contacts"][0].value("sender", 0), service_->user_id("alice"));
}

TEST_F(DemoService, ARestartKeepsMessagesUploadsAccountsAndSessions) {
  // Declared outside the block because they are compared after the clients that produced them are
  // gone.
  std::string file;
  std::int64_t posted = 0;
  {
    auto alice = signed_in();
    alice->send(send_request_message(10, "до перезапуска", 0));
    posted = next_post(*alice, 10).at("id");
    // Sent as a reply to the text message, so the quote can be checked after the restart as well.
    file = upload(*alice, "фото.png", "PNG-bytes", posted);
    // Takes the attachment's post, which shows the service has handled the upload before
    // everything is stopped.
    next_post(*alice, 10);

    // Another computer, so alice's stored session stays hers.
    auto newcomer = elsewhere("zoe");
    newcomer->send(register_request("zoe", "zoe-pass-9", "Зоя", ""));
    ASSERT_FALSE(newcomer->events().next_type("ready").is_null());
    // Both clients are stopped while their service still exists; restart() destroys it.
    alice->stop();
    newcomer->stop();
  }
  restart();

  // Alice comes back on her stored session and finds both messages.
  auto alice = start();
  ASSERT_FALSE(alice->events().next_type("ready").is_null());
  // The request log belongs to the new service object, so an empty list means alice became ready
  // without sending her password again.
  EXPECT_TRUE(service_->requests("login").empty());
  const nlohmann::json list = history(*alice, 10).at("list");
  // Guards the two indexes below: with fewer than two entries the unsigned subtraction would wrap
  // around.
  ASSERT_GE(list.size(), 2u);
  const nlohmann::json& text = list[list.size() - 2];
  const nlohmann::json& attachment = list[list.size() - 1];
  EXPECT_EQ(text.value("body", ""), "до перезапуска");
  EXPECT_EQ(text.value("id", 0), posted);
  EXPECT_EQ(attachment.value("file", ""), file);
  EXPECT_EQ(attachment.value("filename", ""), "фото.png");
  // "PNG-bytes" is nine bytes long, the same size the download below is given.
  EXPECT_EQ(attachment.value("size", 0), 9);
  EXPECT_EQ(attachment.value("quote", ""), "до перезапуска");

  // The upload downloads back, byte for byte.
  const auto target = home_.path() / "back.png";
  ASSERT_TRUE(alice->send_command(make_transfer_job(DownloadRequest{file, target}, transfer_job(9, 10, true))));
  // The file is read only after "saved" has arrived, because the download runs on its own after
  // send_command returns.
  EXPECT_FALSE(alice->events().next_type("saved").is_null());
  EXPECT_EQ(read_file(target), "PNG-bytes");

  // New messages get new ids, never one given out before the restart.
  alice->send(send_request_message(10, "после", 0));
  // The attachment was the last message before the restart, so an id above it is also above the
  // text message's.
  EXPECT_GT(next_post(*alice, 10).value("id", 0), attachment.value("id", 0));

  // The registered account signs in with its password.
  auto zoe = elsewhere("zoe-again");
  // A fresh app-data folder holds no stored session, so this sign-in depends on the account the
  // service kept.
  zoe->send(login_request("zoe", "zoe-pass-9", "", ""));
  EXPECT_FALSE(zoe->events().next_type("ready").is_null());
}

TEST_F(DemoService, TheStoredCommunityHoldsNoPasswordOrRecoveryKey) {
  auto newcomer = start();
  ASSERT_FALSE(newcomer->events().next_type("login").is_null());
  newcomer->send(register_request("zoe", "zoe-secret-pass", "Зоя", ""));
  ASSERT_FALSE(newcomer->events().next_type("ready").is_null());
  std::string stored;
  // Reads every file whose name begins with the store's file name, so copies with a suffix are
  // searched too.
  for (const auto& entry : std::filesystem::directory_iterator(state_dir()))
    if (entry.path().filename().string().rfind(ServiceStore::FILE_NAME, 0) == 0) stored += read_file(entry.path());
  // Finding the new account first proves that the store was written and read. On an empty string
  // the searches below would pass without showing anything.
  ASSERT_NE(stored.find("\"zoe\""), std::string::npos);
  for (const char* secret : {"zoe-secret-pass", "alice-pass-1", "ALICE-RECOVERY-0001", "demo-recovery"})
    EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
}

TEST_F(DemoService, AnUnreadableStoredCommunityIsSetAsideNotOverwritten) {
  // The service has to be gone before its folder is removed and refilled underneath it.
  service_.reset();
  std::filesystem::remove_all(state_dir());  // a folder of a version that kept only the file
  std::filesystem::create_directories(state_dir());
  // The JSON breaks off inside a value, so it cannot be parsed.
  write_file_atomically(state_dir() / "community.json", "{\"version\": 1, \"users\": [tru");
  restart();
  auto alice = signed_in();  // the demo community again
  alice->stop();
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(state_dir()))
    if (entry.path().filename().string().rfind("community.json.unreadable-", 0) == 0)
      aside.push_back(read_file(entry.path()));
  ASSERT_EQ(aside.size(), 1u);
  // The set-aside copy holds exactly the bytes found, so nothing of the unreadable file is lost.
  EXPECT_EQ(aside[0], "{\"version\": 1, \"users\": [tru");
}

TEST(ServiceStore, UploadIdsThatAreNotFortyLettersAndDigitsAreNeverPaths) {
  TempFolder folder;
  const std::string good(40, 'A');
  struct Case {
    std::string id;
    bool accepted;
  };
  // The last three ids are exactly 40 characters long ("../" plus 37 letters, or 39 letters plus
  // one sign), so only their characters can get them refused, not their length.
  const Case cases[] = {{good, true},
                        {std::string(39, 'A'), false},
                        {std::string(41, 'A'), false},
                        {"../" + std::string(37, 'A'), false},
                        {std::string(39, 'A') + "/", false},
                        {std::string(39, 'A') + ".", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_upload_id(c.id), c.accepted) << c.id;
    EXPECT_EQ(save_upload(folder.path(), c.id, "bytes"), c.accepted) << c.id;
  }
  EXPECT_EQ(load_upload(folder.path(), good).value_or(""), "bytes");
  EXPECT_FALSE(load_upload(folder.path(), "../" + std::string(37, 'A')));
}
