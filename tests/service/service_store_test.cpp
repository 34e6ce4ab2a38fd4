// The service's store: a restart brings back every kind of record, a killed
// service loses at most the request it was answering, the single file of
// earlier versions is read once and kept, and uploads live on disk within
// each person's quota.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/app_data.h"
#include "service_db.h"
#include "service_store.h"
#include "session_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads the bytes unchanged, so contents can be compared exactly. A file that does not exist gives
// an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of the state folder (the database and its journal included).
std::string everything_stored(const fs::path& dir) {
  // The files come in no particular order, so the result is good for searching and not for
  // comparing.
  std::string out;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) out += read_file(entry.path());
  return out;
}

// For files whose full name a test cannot know, because the service adds an ending of its own.
// Subfolders are not searched, and rfind() from position 0 matches at the start of the name only.
std::vector<fs::path> files_starting(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path());
  return out;
}

// The model as read back by a store of its own on `dir`.
std::optional<ServiceModel> stored_model(const fs::path& dir) {
  // A second store reads what is on disk, independent of the memory of the service or model that
  // wrote it. Nullopt stands for both a failed open and a failed load.
  ServiceStore store;
  std::string error;
  ServiceModel model;
  if (!store.open(dir, error) || !store.load(model)) return std::nullopt;
  return model;
}

// One record of every kind the model keeps, beside the demo community.
void fill_every_kind(ServiceModel& m, const std::string& upload_id) {
  ServiceUser& zoe = m.add_user("zoe", "zoe-pass", "Зоя");
  zoe.recovery = make_secret("ZOE-RECOVERY");
  zoe.status = "в отпуске";
  zoe.bio = "о себе";
  zoe.decor = 3;
  zoe.backup_codes.push_back(make_secret("backup-1"));
  const std::int64_t uid = zoe.id, alice = m.user_by_login("alice")->id;
  m.spaces.push_back({77, "Клуб Зои", uid, {uid, alice}, false, false, "aWNvbg=="});
  m.rooms.push_back({770, 77, "обсуждение", "тема", "Текст", false, false, 0});
  m.rooms.push_back({771, 77, "сцена", "", "Голос", true, true, uid});
  m.contacts.push_back({uid, alice, true});
  m.profiles.push_back({77, uid, "Зоя в клубе", "bio", "status", "avatar", "banner", 4, 2});
  m.blocks.emplace_back(uid, 5);
  // The size of 9 is the length of "PNG-bytes", which the caller has stored under this id
  // beforehand.
  m.uploads[upload_id] = {"фото.png", 9, uid};

  // Ids are kept here, not references: each add_message() may move the message list in memory and
  // leave earlier references dangling.
  const std::int64_t first = m.add_message(770, uid, "первое", 1700000000).id;
  const std::int64_t second = m.add_message(770, alice, "ответ с файлом", 1700000001).id;
  const std::int64_t sticker = m.add_message(770, uid, "", 1700000002).id;
  const std::int64_t gone = m.add_message(770, uid, "удалённое", 1700000003).id;
  // Taken only after the last of the four messages has been added, so the reference stays valid
  // while the fields are filled in.
  ServiceMessage& answer = *m.message(second);
  answer.reply = first;
  answer.file = upload_id;
  answer.filename = "фото.png";
  answer.size = 9;
  answer.edited = true;
  answer.pinned = true;
  m.toggle_reaction(answer, uid, "👍");
  m.message(sticker)->emote = "emote-key";
  m.message(sticker)->large = true;
  m.message(gone)->deleted = true;
  // The key is the pair of person and room; the value is a message id.
  m.seen[{uid, 770}] = first;

  m.access.roles.push_back({600, 77, "Старожилы", 3, 12, true, true, true, 0x100, 0x2});
  m.access.badges.push_back({77, alice, 600, 1900000000});
  m.access.audit.push_back({77, uid, 1700000005, "role_create", "Старожилы"});
  // The role above was pushed with an id chosen by hand, so the counter has to be moved past it,
  // or 600 would be given out a second time. next_event below follows event 501 for the same
  // reason.
  m.access.next_role = 601;

  ServiceCommunity& c = m.community;
  c.codes[77] = "ZOECLUB1";
  c.invites.push_back({"INVITE42", 77, 1900000000, 1, 5, 600});
  c.events.push_back({501, 77, 771, 1800000000, 90, "Встреча", "о книгах", {uid, alice}});
  c.next_event = 502;
  c.saved[uid] = {first, second};
  c.emotes.push_back({77, "кот", "Y2F0"});
  c.polls[sticker] = {{"да", "нет"}, {{1, alice}, {0, uid}}};
  c.closed_polls.insert(second);
  // Not the same as access.badges above, which is a list with end times: this map holds one role
  // id for each space and member.
  c.badges[{77, alice}] = 600;

  ServiceModeration& mod = m.moderation;
  mod.room_flags[770] = {true, true, false, 30, 0};
  mod.room_flags[771] = {false, false, true, 0, 12};
  // One override for a member and one for a role. The member's id is negated, which keeps the two
  // kinds apart in a single field.
  mod.overrides.push_back({770, -alice, 0x2, 0x100});
  mod.overrides.push_back({770, 600, 0x100, 0});
  mod.bans.insert({77, 5});
  mod.timeouts[{77, alice}] = 1900000000;
  mod.voice_limits[{77, alice}] = {true, false};
  mod.filters[77] = {"плохое слово\nещё одно", true, true, 3};
  ServiceBot bot;
  // Takes the id from the counter and moves it on, so the advanced counter is part of what has to
  // come back.
  bot.uid = mod.next_bot++;
  bot.space = 77;
  bot.room = 770;
  bot.name = "Робот";
  bot.command = "!привет";
  bot.response = "Привет!";
  bot.welcome = "Добро пожаловать";
  bot.commands = json::array({{{"name", "кто"}, {"text", "я робот"}}});
  bot.can_read = true;
  // Put in as plain text on purpose: the restart test looks for exactly these characters in the
  // stored files.
  bot.token = "bot-token-that-only-its-owner-saw";
  mod.bots.push_back(bot);
  mod.moderators.insert({77, alice});
  mod.cards[first] = {{"buttons", json::array({"кто"})}};
}

// A service on a state folder of its own, as the program runs it.
class StoredService : public SessionTest {
 protected:
  // The base class sets up home_ and a service first; restart() then replaces that service with
  // one that works on the state folder.
  void SetUp() override {
    SessionTest::SetUp();
    restart();
  }
  // Ends the running service and starts another on the same folder, so what the new one knows
  // comes from disk. The default quota of 1 << 30 is 1,073,741,824 bytes, far more than these
  // tests upload.
  void restart(std::int64_t quota = std::int64_t{1} << 30) {
    // The old service must be gone before the new one is built. With the assignment below alone,
    // the new one would be constructed while the old one still had the same database open.
    service_.reset();
    ServiceOptions options;
    options.record = RecordLimits::for_tests();
    options.state_dir = state_dir();
    options.keep_data = true;
    options.upload_quota = quota;
    service_ = std::make_unique<LoopbackService>(options);
  }
  fs::path state_dir() const { return home_.path() / "service-state"; }
  // The whole model as one JSON value, taken through with_model(). Comparing two of these covers
  // every kind of record the document holds, without a check for each field.
  json document() {
    json doc;
    service_->with_model([&](ServiceModel& m) { doc = m.to_document(); });
    return doc;
  }
};

TEST_F(StoredService, ARestartBringsBackEveryKindOfRecord) {
  // Stored first, because the records need its id and the bytes have to be on disk for the check
  // after the restart.
  const std::string upload = service_->store_media("PNG-bytes");
  service_->with_model([&](ServiceModel& m) { fill_every_kind(m, upload); });
  const std::string token = service_->issue_token("alice");
  // The bot's token is plain text now and empty after the restart, yet both documents must be
  // equal. A document that held the plain token would therefore fail the comparison.
  const json before = document();
  restart();
  const json after = document();
  EXPECT_EQ(after, before) << "before: " << before.dump() << "\nafter: " << after.dump();
  EXPECT_EQ(service_->stored_media(upload).value_or(""), "PNG-bytes");

  // The bot's token, the session token and every secret are kept only as digests.
  service_->with_model([](ServiceModel& m) {
    for (const auto& bot : m.moderation.bots) EXPECT_TRUE(bot.token.empty()) << bot.name;
  });
  const std::string stored = everything_stored(state_dir());
  // First proves that stored text can be found this way at all. Without it, the searches for
  // secrets below would also succeed on an empty folder.
  ASSERT_NE(stored.find("Зоя в клубе"), std::string::npos);
  for (const std::string secret :
       {std::string("bot-token-that-only-its-owner-saw"), token, std::string("zoe-pass"), std::string("ZOE-RECOVERY"),
        std::string("backup-1"), std::string("alice-pass-1")})
    EXPECT_EQ(stored.find(secret), std::string::npos) << secret;

  // Signed in before the restart, still signed in after it.
  ServiceStore reader;
  std::string error;
  ASSERT_TRUE(reader.open(state_dir(), error)) << error;
  const auto sessions = reader.load_sessions();
  // Sessions are looked up by the digest of the token. The count is asserted first because at()
  // throws on a missing key.
  ASSERT_EQ(sessions.count(session_digest(token)), 1u);
  EXPECT_EQ(sessions.at(session_digest(token)), service_->user_id("alice"));
}

// Saves one change at a time and counts the rows written for it, so that the cost of a save
// follows the size of the change and not the size of the room.
TEST(ServiceStoreWrites, APostIntoAFullRoomWritesItsRowAndTheNextIdOnly) {
  TempFolder folder;
  ServiceModel model;
  load_demo_community(model);
  const std::int64_t uid = model.users.front().id;
  for (int i = 0; i < 2000; ++i) model.add_message(10, uid, "номер " + std::to_string(i));
  ServiceStore store;
  std::string error;
  ASSERT_TRUE(store.open(folder.path(), error)) << error;
  ASSERT_TRUE(store.save(&model, {}));
  // The first save writes everything: the 2000 messages and the rest of the community.
  EXPECT_GT(store.rows_written(), 2000u);

  struct Case {
    const char* what;
    std::function<void()> change;
    // The number of rows expected from this one save. rows_written() starts again with each save,
    // as the case without a change expects 0 after more than 2000.
    std::size_t rows;
  };
  // An id, not a reference or an index, because the new post in the cases below may move the
  // message list.
  const std::int64_t some = model.messages[500].id;
  std::map<std::string, std::int64_t> sessions;
  // The cases run in order on the same model and store, each building on what the earlier ones
  // saved. A new post costs two rows, its own and the counter for the next id; an edit or a
  // reaction costs one, however many messages the room has.
  const Case cases[] = {
      {"nothing", [] {}, 0},
      {"a new post (and the next id)", [&] { model.add_message(10, uid, "новое"); }, 2},
      {"an edit", [&] { model.message(some)->body = "правка"; }, 1},
      {"a reaction", [&] { model.toggle_reaction(*model.message(some), uid, "🔥"); }, 1},
      {"a session", [&] { sessions[session_digest("a-token")] = uid; }, 1},
  };
  for (const auto& c : cases) {
    c.change();
    ASSERT_TRUE(store.save(&model, sessions)) << c.what;
    EXPECT_EQ(store.rows_written(), c.rows) << c.what;
  }
}

// Mixes changes that mark a message as changed with changes made directly to the containers. The
// store has to notice both, or a record would differ after the next start.
TEST(ServiceStoreWrites, ChangesMadeWithoutAMarkStillReachTheStore) {
  TempFolder folder;
  ServiceModel model;
  load_demo_community(model);
  for (int i = 0; i < 50; ++i) model.add_message(10, model.users.front().id, "номер " + std::to_string(i));
  // The single message in room 11, which disappears below when that room's messages are dropped.
  model.add_message(11, model.users.front().id, "в другой комнате");
  ServiceStore store;
  std::string error;
  ASSERT_TRUE(store.open(folder.path(), error)) << error;
  ASSERT_TRUE(store.save(&model, {}));
  // The save has used up all marks, so whatever is marked from here on comes from the changes
  // below.
  ASSERT_TRUE(model.changed_messages.empty());

  const std::int64_t edited = model.messages[3].id;
  model.message(edited)->body = "исправлено";  // a mutable lookup marks it
  ServiceMessage unmarked;                         // appended past the model's own call
  // Uses the counter by hand as add_message() would, so the id is unique and the counter changes
  // too.
  unmarked.id = model.next_message++;
  unmarked.room = 10;
  unmarked.body = "без пометки";
  model.messages.push_back(unmarked);
  std::erase_if(model.messages, [](const ServiceMessage& m) { return m.room == 11; });  // a room dropped
  // Takes out the second user. A removal leaves no changed record behind, so the store has to find
  // out by itself that a row must go.
  model.users.erase(model.users.begin() + 1);
  model.community.codes[1] = "NEWCODE1";
  ASSERT_TRUE(store.save(&model, {}));

  const auto back = stored_model(folder.path());
  ASSERT_TRUE(back);
  // Compares the model read from disk with the one in memory, which catches missing rows as well
  // as rows that should have been deleted.
  EXPECT_EQ(back->to_document(), model.to_document());
}

TEST_F(StoredService, AStoreFromAnEarlierVersionIsReadOnceAndKeptAside) {
  // The service has to end before its folder is removed, as it still has the database there open.
  service_.reset();
  fs::remove_all(state_dir());
  fs::create_directories(state_dir());
  ServiceModel earlier;
  load_demo_community(earlier);
  earlier.add_message(10, earlier.user_by_login("alice")->id, "из старого файла");
  earlier.uploads["A" + std::string(39, 'b')] = {"старое.txt", 3, 0};
  json doc = earlier.to_document();
  // Here uploads are an object keyed by id, with no owner. The service turns this into the list
  // that is read with at(0) below.
  doc["uploads"] = {{"A" + std::string(39, 'b'), {{"name", "старое.txt"}, {"size", 3}}}};  // the older form
  const std::string text = doc.dump();
  write_file_atomically(state_dir() / "community.json", text);
  // The older sessions file maps the token itself to the user's id.
  write_file_atomically(state_dir() / "sessions.json", json{{"an-old-session-token", 101}}.dump());

  restart();
  json first = document();
  EXPECT_EQ(first.at("messages").back().value("body", ""), "из старого файла");
  EXPECT_EQ(first.at("uploads").at(0).value("name", ""), "старое.txt");
  EXPECT_FALSE(fs::exists(state_dir() / "community.json"));
  const auto kept = files_starting(state_dir(), "community.json.imported-");
  ASSERT_EQ(kept.size(), 1u);
  // The file set aside must match what was written byte for byte, so nothing is lost by the
  // import.
  EXPECT_EQ(read_file(kept[0]), text);
  // The sessions' file held tokens in the clear: taken in as digests, then removed.
  EXPECT_FALSE(fs::exists(state_dir() / "sessions.json"));
  // Searches the whole folder, so the token must not turn up in a renamed copy or in the
  // database's journal either.
  EXPECT_EQ(everything_stored(state_dir()).find("an-old-session-token"), std::string::npos);

  restart();  // from the database now; the kept file is never read again
  EXPECT_EQ(document(), first);
  ServiceStore store;
  std::string error;
  service_.reset();
  ASSERT_TRUE(store.open(state_dir(), error)) << error;
  // The token was taken over in its digest form, so whoever held it is still signed in.
  EXPECT_EQ(store.load_sessions().count(session_digest("an-old-session-token")), 1u);
}

TEST_F(StoredService, ADatabaseItCannotReadIsSetAsideNotOverwritten) {
  // Each case puts its own kind of unusable file in the database's place; what the service must do
  // with it is the same for both.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> write;
  };
  const Case cases[] = {
      {"not a database", [](const fs::path& file) { write_file_atomically(file, std::string(8192, 'x')); }},
      {"a newer schema",
       [](const fs::path& file) {
         // Db is local to the lambda, so the database is closed before the test reads the file's
         // bytes for comparison.
         Db db;
         ASSERT_TRUE(db.open(file));
         // A valid SQLite file whose schema version is above what the service knows. It must not
         // be written to, as its tables may mean something else.
         ASSERT_TRUE(db.exec("CREATE TABLE later(a); PRAGMA user_version = 99;"));
       }},
  };
  for (const auto& c : cases) {
    service_.reset();
    // Each case starts in an empty folder. A file set aside by the case before would otherwise
    // make two where exactly one is expected below.
    fs::remove_all(state_dir());
    fs::create_directories(state_dir());
    c.write(state_dir() / ServiceStore::FILE_NAME);
    // Read before the service sees the file, as the reference for what has to survive in the file
    // set aside.
    const std::string before = read_file(state_dir() / ServiceStore::FILE_NAME);
    restart();
    auto alice = signed_in();  // the demo community again
    alice->stop();
    const auto aside = files_starting(state_dir(), std::string(ServiceStore::FILE_NAME) + ".unreadable-");
    ASSERT_EQ(aside.size(), 1u) << c.what;
    EXPECT_EQ(read_file(aside[0]), before) << c.what;
    EXPECT_TRUE(stored_model(state_dir())) << c.what << ": a fresh store in its place";
  }
}

TEST_F(StoredService, AStoreOfTheFirstSchemaIsBroughtUpToDateAndKeepsWhatItHeld) {
  const json before = document();
  service_.reset();
  {
    // As the first schema left it: no table of voice limits.
    Db db;
    // The block ends before restart(), which closes this connection and leaves the file to the
    // service.
    ASSERT_TRUE(db.open(state_dir() / ServiceStore::FILE_NAME));
    ASSERT_TRUE(db.exec("DROP TABLE \"voice_limits\"; PRAGMA user_version = 1;"));
  }
  restart();
  // Equal although a table was dropped, since the demo community had nothing in it: the upgrade
  // has to add the table and leave everything else alone.
  EXPECT_EQ(document(), before);
  // Writes into the table that was just added. An upgrade that raised the version without creating
  // the table would pass the comparison above but lose this record.
  service_->with_model([](ServiceModel& m) { m.moderation.voice_limits[{1, 2}] = {false, true}; });
  restart();
  service_->with_model([](ServiceModel& m) {
    ASSERT_EQ(m.moderation.voice_limits.count({1, 2}), 1u);
    EXPECT_TRUE(m.moderation.voice_limits.at({1, 2}).deaf);
  });
}

TEST_F(StoredService, UploadsPastTheQuotaAreRefusedWithTheStorageNotice) {
  // The file has 8 bytes and the quota is 12: the first upload fits, the second would make 16 and
  // is refused.
  restart(12);
  auto alice = signed_in();
  const fs::path file = home_.path() / "eight.bin";
  std::ofstream(file, std::ios::binary) << "12345678";
  // Builds a new job on each call, so the same file can be sent twice.
  auto upload = [&] {
    return alice->send_command(make_transfer_job(UploadRequest{"eight.bin", file.string(), {}, "", 0},
                                                 transfer_job(8, 10, false)));
  };
  ASSERT_TRUE(upload());
  // The message that carries the file's id is sent when the upload is done, so its arrival also
  // means that the bytes have been stored.
  ASSERT_TRUE(service_->wait_for_requests("send", 1, 5s));
  const std::string id = service_->requests("send").back().value("file", "");
  EXPECT_TRUE(fs::exists(state_dir() / "media" / id));
  ASSERT_TRUE(upload());  // 16 bytes in all: over the 12 allowed
  const json error = alice->events().next_type("error");
  EXPECT_EQ(error.value("message", ""), "Не удалось передать файл: Лимит хранения исчерпан");
  // Still the one message from before: a refused upload must not leave a post without its file.
  EXPECT_EQ(service_->requests("send").size(), 1u);
  // Another person's quota is their own.
  Client boris(home_.path() / "boris", config());  // on a computer of his own
  ASSERT_FALSE(boris.events().next_type("login").is_null());
  boris.send(login_request("boris", "boris-pass-2", "", ""));
  ASSERT_FALSE(boris.events().next_type("ready").is_null());
  ASSERT_TRUE(boris.send_command(make_transfer_job(UploadRequest{"eight.bin", file.string(), {}, "", 0},
                                                  transfer_job(8, 10, false))));
  // Alice's message and his make two. Together they have stored 16 bytes, so a quota counted over
  // all people would have refused his.
  EXPECT_TRUE(service_->wait_for_requests("send", 2, 5s));
}

// ---- The program, killed ----

int free_port() {
  // Binding to port 0, left so by the zeroed address, lets the system choose an unused port, and
  // getsockname() tells which. The socket is closed before returning so that the program can bind
  // to that port. The result is 0 when either call fails.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
    port = ntohs(addr.sin_port);
  ::close(s);
  return port;
}

bool port_open(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A connection succeeds only when something is listening, so this tells whether the program is
  // ready for clients.
  const bool open = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return open;
}

// kestrune-service on `dir`, its output in `log`; the pid, -1 when it did not start.
pid_t start_program(int port, const fs::path& dir, const fs::path& log) {
  // The strings are built before the fork, and the child's argument list points into them.
  const std::vector<std::string> args = {KESTRUNE_SERVICE_PROGRAM, "--port",   std::to_string(port), "--state-dir",
                                         dir.string(),             "--ca-out", (dir / "ca-copy.pem").string()};
  const pid_t pid = ::fork();
  // Only the child enters here, and it never comes back: execv() returns only on failure, and
  // _exit() then ends the child without running the test program's own exit handlers.
  if (pid == 0) {
    // Opened for appending, so the second start adds to the log of the first.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv() finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Waits at most 200 times 50 ms, about 10 seconds, and goes on as soon as the port answers.
  for (int i = 0; i < 200 && pid > 0 && !port_open(port); ++i) std::this_thread::sleep_for(50ms);
  return pid > 0 && port_open(port) ? pid : -1;
}

// Returns after the process has really ended, so its port and its database are free for a new
// start or for a store that reads them. SIGKILL gives the program no chance to finish a write,
// which is what the test of the burst needs.
void end_program(pid_t pid, int signal_number) {
  ::kill(pid, signal_number);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Runs the real program as a process of its own, because a service inside the test could not be
// killed without taking the test along. Being acknowledged means that Alice received the "post"
// event for the message.
TEST(KilledService, EveryAcknowledgedPostSurvivesAKillMidBurst) {
  TempFolder home;
  const fs::path dir = home.path() / "state", log = home.path() / "service.log";
  const int port = free_port();
  ASSERT_GT(port, 0);
  pid_t pid = start_program(port, dir, log);
  ASSERT_GT(pid, 0) << read_file(log);

  SessionConfig c;
  c.base_url = "https://localhost:" + std::to_string(port) + "/ks";
  // The program has its certificate in the state folder, so it must have started before a client
  // can use this file.
  c.extra_ca_file = (dir / "ca.pem").string();
  c.timing = fast_timing();
  c.texts = shared_network_texts();
  std::map<std::int64_t, std::string> acknowledged;  // id -> body
  {
    // Lives inside this block so that the client is gone before the program starts again and
    // cannot send anything more to it.
    Client alice(home.path() / "alice", c);
    ASSERT_FALSE(alice.events().next_type("login").is_null());
    alice.send(login_request("alice", "alice-pass-1", "", ""));
    ASSERT_FALSE(alice.events().next_type("ready", 10s).is_null());
    constexpr int BURST = 400;
    // Sends from a second thread while this one waits for acknowledgements, so the kill comes in
    // the middle of the burst.
    std::thread burst([&] {
      for (int i = 0; i < BURST; ++i)
        while (!alice.send(send_request_message(10, "пачка " + std::to_string(i), 0))) std::this_thread::sleep_for(1ms);
    });
    // Kill it once part of the burst is acknowledged, with more on the way.
    auto posts = alice.events().wait_all("post", 60, 20s);
    // At this point 60 of the 400 posts were waited for.
    end_program(pid, SIGKILL);
    // The thread uses alice, so it has to end before her events are evaluated and she is stopped.
    burst.join();
    // Goes through all events, not just the 60 waited for: whatever arrived up to the kill was
    // acknowledged too and has to be found again.
    for (const auto& e : alice.events().all())
      if (EventLog::type_of(e) == "post" && e.contains("post") && e["post"].is_object())
        acknowledged[e["post"].value("id", std::int64_t{0})] = e["post"].value("body", "");
    ASSERT_GE(acknowledged.size(), 60u);
    alice.stop();
  }

  // It starts again on the same data; then it is stopped and its store read.
  pid = start_program(port, dir, log);
  // Starting at all already shows that the database survived the kill.
  ASSERT_GT(pid, 0) << read_file(log);
  // Stopped before its store is read, so nothing is being written meanwhile.
  end_program(pid, SIGTERM);
  const auto model = stored_model(dir);
  ASSERT_TRUE(model) << "the store does not open";
  std::set<std::int64_t> ids;
  for (const auto& [id, body] : acknowledged) {
    const ServiceMessage* m = model->message(id);
    // Looks only for acknowledged posts. Others may have been stored without their answer getting
    // through, and that is allowed.
    ASSERT_TRUE(m) << id << " " << body;
    EXPECT_EQ(m->body, body);
    ids.insert(id);
  }
  // The set is sorted, so its last element is the highest id. A counter at or below it would give
  // a new post an id that is already taken.
  EXPECT_GT(model->next_message, *ids.rbegin());
}

}  // namespace
