// The session against the loopback service over real TLS: sign-in and
// resume, the "ready" gate, keep-alive, reconnection, the service ending the
// session, and bad input.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "state/network_config.h"
#include "session_harness.h"
#include "base/json_access.h"

using nlohmann::json;

namespace {
// The types of the requests the service received, in order, keep-alive aside.
std::vector<std::string> received_types(const LoopbackService& service) {
  // The checks run left to right and the order matters: on a const json value, [] with an absent
  // key is undefined behaviour, so contains has to come before it. Pings go out on a timer and
  // would make the order vary from run to run.
  std::vector<std::string> out;
  for (const auto& f : service.received())
    if (!f.binary && f.json.is_object() && f.json.contains("t") && f.json["t"].is_string() && f.json["t"] != "ping")
      out.push_back(f.json["t"].get<std::string>());
  return out;
}
}  // namespace

TEST_F(SessionTest, SignInCarriesTheModeFromSettingsAndReadyKeepsTheTokenFromTheInterface) {
  write_settings(R"({"availability": 2, "theme": 0})");
  service_->set_next_token("token-of-alice-0001");
  auto client = start();
  ASSERT_FALSE(client->events().next_type("login").is_null());
  client->send(login_request("alice", "alice-pass-1", "", ""));
  json ready = client->events().next_type("ready");
  ASSERT_FALSE(ready.is_null());
  // ready isn't const, so [] adds a null for an absent key. The check therefore holds whether the
  // client blanks these fields or leaves them out.
  EXPECT_TRUE(ready["token"].is_null());
  EXPECT_TRUE(ready["media_key"].is_null());
  EXPECT_EQ(json_i64(ready, "uid"), service_->user_id("alice"));
  EXPECT_FALSE(client->events().next_type("state").is_null());

  auto logins = service_->requests("login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0]["mode"], 2);
  EXPECT_EQ(logins[0]["login"], "alice");

  // Stored, and not in the clear.
  ASSERT_TRUE(std::filesystem::exists(session_bin()));
  EXPECT_EQ(file_bytes(session_bin()).find("token-of-alice-0001"), std::string::npos);
  EXPECT_EQ(read_session_token(session_bin()), "token-of-alice-0001");
}

TEST_F(SessionTest, RestartResumesWithTheStoredTokenAndNoPassword) {
  write_settings(R"({"availability": 7})");
  service_->set_next_token("token-to-resume");
  { auto first = signed_in(); }
  // The sign-in of the first client is dropped from the log, so the counts below cover the second
  // client alone. The first one was destroyed at the end of its block.
  service_->clear_received();

  auto second = start();
  json ready = second->events().next_type("ready");
  ASSERT_FALSE(ready.is_null());
  auto resumes = service_->requests("resume");
  ASSERT_EQ(resumes.size(), 1u);
  // The whole frame is compared, so an extra field such as a password would fail. The availability
  // of 7 goes out as mode 3, while the 2 in the sign-in test goes out unchanged.
  EXPECT_EQ(resumes[0], (json{{"t", "resume"}, {"token", "token-to-resume"}, {"mode", 3}}));
  EXPECT_TRUE(service_->requests("login").empty());
  for (const auto& t : second->events().types()) EXPECT_NE(t, "login");
}

TEST_F(SessionTest, RequestsQueuedBeforeReadyGoOutInOrderRightAfterIt) {
  // The delay holds "ready" back while the three requests below are queued. Without it the service
  // could answer first and the gate would not be tested.
  service_->set_ready_delay(300ms);
  auto client = start();
  ASSERT_FALSE(client->events().next_type("login").is_null());
  client->send(login_request("alice", "alice-pass-1", "", ""));
  client->send(history_request(10));
  client->send(read_request(10));
  client->send(typing_request(11));
  ASSERT_FALSE(client->events().next_type("ready").is_null());
  ASSERT_TRUE(service_->wait_for_requests("typing", 1, 3000ms));
  auto types = received_types(*service_);
  std::vector<std::string> expected{"login", "history", "read", "typing"};
  ASSERT_GE(types.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4), expected);
  EXPECT_FALSE(client->events().next_type("history").is_null());
}

TEST_F(SessionTest, SignedOutOnlySignInRequestsAreActedOnAndDraftsComeBack) {
  auto client = start();
  ASSERT_FALSE(client->events().next_type("login").is_null());
  client->send(history_request(10));
  client->send(send_request_message(10, "черновик", 0));
  client->send(edit_request(10, "правка", 0, 1000));
  json restored = client->events().next_type("error");
  ASSERT_FALSE(restored.is_null());
  EXPECT_EQ(restored["restore"], (json{{"room", 10}, {"body", "черновик"}}));
  EXPECT_EQ(restored["message"], network_texts().not_sent);
  EXPECT_EQ(client->events().next_type("error")["restore"]["body"], "правка");

  client->send(login_request("alice", "alice-pass-1", "", ""));
  ASSERT_FALSE(client->events().next_type("ready").is_null());
  // This request is a marker. Frames keep their order on one connection, so once it has arrived, a
  // history or send request kept from before the sign-in would have arrived too.
  client->send(read_request(10));
  ASSERT_TRUE(service_->wait_for_requests("read", 1, 3000ms));
  EXPECT_TRUE(service_->requests("history").empty());
  EXPECT_TRUE(service_->requests("send").empty());
}

TEST_F(SessionTest, DroppedConnectionGoesOfflineAndReconnectsWithADoublingDelay) {
  auto client = signed_in();
  int before = service_->connections_accepted();
  // Refusals are set up before the drop, or the first reconnection could slip through. Three
  // refused attempts and the one that succeeds make the before + 4 entries below.
  service_->refuse_next_connections(3);
  service_->drop_connections();
  ASSERT_FALSE(client->events().next_type("offline", 3000ms).is_null());
  ASSERT_FALSE(client->events().next_type("ready", 5000ms).is_null());

  auto times = service_->accept_times();
  ASSERT_EQ(static_cast<int>(times.size()), before + 4);
  // Waits of 100, 200, 400 and 800 ms (scaled from 1, 2, 4 and 8 s) before
  // the attempts; the refused attempts are 200, 400 and 800 ms apart.
  for (int i = 1; i < 4; ++i) {
    // times[before] is the first attempt after the drop, so for i = 1 the gap is the second wait,
    // 100 ms * 2 = 200 ms; i = 3 gives 800 ms. The first wait of 100 ms isn't measured, as no
    // accept marks its start.
    auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[before + i] - times[before + i - 1]);
    auto expected = std::min(100ms * (1 << i), 800ms);
    EXPECT_GE(gap, expected - 20ms) << "attempt " << i;
    EXPECT_LT(gap, expected + 400ms) << "attempt " << i;
  }

  // "ready" puts the delay back at its first value.
  auto resumed_at = std::chrono::steady_clock::now();
  // A delay left at 800 ms would miss the 700 ms bound below, while a first wait of 100 ms leaves
  // room for the TLS and resume steps.
  service_->drop_connections();
  ASSERT_FALSE(client->events().next_type("ready", 3000ms).is_null());
  EXPECT_LT(std::chrono::steady_clock::now() - resumed_at, 700ms);
}

TEST_F(SessionTest, DuringTheBackOffOnlyLogoutIsActedOn) {
  auto client = signed_in();
  service_->refuse_next_connections(1000);
  service_->drop_connections();
  ASSERT_FALSE(client->events().next_type("offline").is_null());
  client->send(read_request(10));
  client->send(send_request_message(10, "после обрыва", 0));
  EXPECT_EQ(client->events().next_type("error")["restore"]["body"], "после обрыва");
  // With no connection the logout is carried out locally: the stored token is deleted and the
  // interface goes back to the sign-in, yet the service gets no frame. The read request above was
  // dropped, not kept for later.
  client->send(logout_request());
  ASSERT_FALSE(client->events().next_type("reset").is_null());
  ASSERT_FALSE(client->events().next_type("login").is_null());
  EXPECT_FALSE(std::filesystem::exists(session_bin()));
  EXPECT_TRUE(service_->requests("logout").empty());
  EXPECT_TRUE(service_->requests("read").empty());
}

TEST_F(SessionTest, SilencePastTheLimitReconnects) {
  auto client = signed_in();
  service_->set_silent(true);
  auto silent_at = std::chrono::steady_clock::now();
  ASSERT_FALSE(client->events().next_type("offline", 3000ms).is_null());
  auto waited = std::chrono::steady_clock::now() - silent_at;
  EXPECT_GE(waited, 400ms);  // the limit is 450 ms from the last frame received
  service_->set_silent(false);
  ASSERT_FALSE(client->events().next_type("ready", 5000ms).is_null());
}

TEST_F(SessionTest, KeepAliveSendsExactlyThePingFrameAndPongCarriesTheRoundTrip) {
  auto client = signed_in();
  json pong = client->events().next_type("pong", 3000ms);
  ASSERT_FALSE(pong.is_null());
  ASSERT_TRUE(pong["ms"].is_number_integer());
  EXPECT_GE(pong["ms"].get<std::int64_t>(), 0);
  EXPECT_LT(pong["ms"].get<std::int64_t>(), 1000);
  bool saw_ping = false;
  for (const auto& f : service_->received())
    if (EventLog::type_of(f.json) == "ping") {
      // Compares the raw text, not the parsed value, so added spaces or fields would fail.
      EXPECT_EQ(f.data, R"({"t":"ping"})");
      saw_ping = true;
    }
  EXPECT_TRUE(saw_ping);
}

struct SessionEnd {
  const char* message_type;
  const char* notice;
};
class ServiceEndsTheSession : public SessionTest, public ::testing::WithParamInterface<SessionEnd> {};

TEST_P(ServiceEndsTheSession, SignsOutWithItsNoticeAndDeletesTheStoredSession) {
  auto client = signed_in();
  // Without this check the deletion expected below would also pass if the file had never been
  // written.
  ASSERT_TRUE(std::filesystem::exists(session_bin()));
  service_->send_json(service_->user_id("alice"), {{"t", GetParam().message_type}});
  json notice = client->events().next_type("error");
  EXPECT_EQ(notice["message"], GetParam().notice);
  ASSERT_FALSE(client->events().next_type("reset").is_null());
  ASSERT_FALSE(client->events().next_type("login").is_null());
  EXPECT_FALSE(std::filesystem::exists(session_bin()));
  for (const auto& t : client->events().types()) EXPECT_NE(t, GetParam().message_type);
}
INSTANTIATE_TEST_SUITE_P(Messages, ServiceEndsTheSession,
                         ::testing::Values(SessionEnd{"expired", "Сеанс завершён"},
                                           SessionEnd{"replaced", "Аккаунт открыт на другом устройстве"},
                                           SessionEnd{"password_changed", "Пароль изменён. Войдите заново."}));

TEST_F(SessionTest, LogoutReachesTheServiceAndSignsOut) {
  auto client = signed_in();
  client->send(logout_request());
  ASSERT_FALSE(client->events().next_type("reset").is_null());
  ASSERT_FALSE(client->events().next_type("login").is_null());
  // The client signs out without waiting for the frame to be read over there.
  EXPECT_TRUE(service_->wait_for_requests("logout", 1, 5s));
  EXPECT_EQ(service_->requests("logout").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(session_bin()));
}

TEST_F(SessionTest, ErrorBeforeReadyWithAStoredTokenGoesOfflineAndResumes) {
  service_->set_next_token("kept-token");
  { auto first = signed_in(); }
  service_->set_auth_error("Временный сбой");
  auto client = start();
  json error = client->events().next_type("error");
  EXPECT_EQ(error["message"], "Временный сбой");
  ASSERT_FALSE(client->events().next_type("offline").is_null());
  // Lifting the error lets the next attempt succeed. That gives one refused and one accepted
  // resume, both with the stored token, since a failure of this kind doesn't delete it.
  service_->set_auth_error(std::nullopt);
  ASSERT_FALSE(client->events().next_type("ready", 3000ms).is_null());
  auto resumes = service_->requests("resume");
  ASSERT_EQ(resumes.size(), 2u);
  for (const auto& r : resumes) EXPECT_EQ(r["token"], "kept-token");
}

TEST_F(SessionTest, RefusedResumeSignsOut) {
  service_->set_next_token("soon-unknown");
  { auto first = signed_in(); }
  // Set up like the test above except for the service's text. Here the client takes the refusal as
  // final: it deletes the stored token and asks for a sign-in instead of retrying.
  service_->set_auth_error("Войдите снова");
  auto client = start();
  EXPECT_EQ(client->events().next_type("error")["message"], "Войдите снова");
  ASSERT_FALSE(client->events().next_type("reset").is_null());
  ASSERT_FALSE(client->events().next_type("login").is_null());
  EXPECT_FALSE(std::filesystem::exists(session_bin()));
}

TEST_F(SessionTest, RefusedSignInGivesTheErrorThenResetThenLogin) {
  auto client = start();
  ASSERT_FALSE(client->events().next_type("login").is_null());
  client->send(login_request("alice", "wrong", "", ""));
  EXPECT_EQ(client->events().next_type("error")["message"], "Неверный логин или пароль");
  ASSERT_FALSE(client->events().next_type("reset").is_null());
  ASSERT_FALSE(client->events().next_type("login").is_null());
}

TEST_F(SessionTest, SignInWhoseConnectionFailsShowsTheNoConnectionNoticeAndDoesNotRetry) {
  auto cfg = config();
  // Nothing is expected to listen on port 1, so the connection fails. The notice names the host
  // without the port or path.
  cfg.base_url = "https://localhost:1/ks";
  auto client = start(cfg);
  ASSERT_FALSE(client->events().next_type("login").is_null());
  client->send(login_request("alice", "alice-pass-1", "", ""));
  json notice = client->events().next_type("error");
  EXPECT_EQ(notice["message"], "Нет связи с localhost. Проверьте подключение.");
  ASSERT_FALSE(client->events().next_type("login").is_null());
  // A retry would be due after the first wait of 100 ms, so 300 ms is long enough to see one.
  // types() still lists the error already taken above, which is why the count is 1 and not 0.
  std::this_thread::sleep_for(300ms);
  auto types = client->events().types();
  EXPECT_EQ(std::count(types.begin(), types.end(), "error"), 1);
}

TEST_F(SessionTest, ReadyWithoutATokenSignsOutWhenTheConnectionEnds) {
  // Without a token there is nothing to store or to resume with, so a lost connection ends in
  // "reset" and "login" instead of "offline" and a retry.
  service_->set_ready_without_token(true);
  auto client = signed_in();
  EXPECT_FALSE(std::filesystem::exists(session_bin()));
  service_->drop_connections();
  ASSERT_FALSE(client->events().next_type("reset").is_null());
  ASSERT_FALSE(client->events().next_type("login").is_null());
  for (const auto& t : client->events().types()) EXPECT_NE(t, "offline");
}

TEST_F(SessionTest, ALongestTokenRoundTrips) {
  std::string token(SESSION_TOKEN_MAX_BYTES, 'k');
  token.front() = 'A';
  token.back() = 'Z';
  service_->set_next_token(token);
  { auto first = signed_in(); }
  EXPECT_EQ(read_session_token(session_bin()), token);
  service_->clear_received();
  auto second = start();
  ASSERT_FALSE(second->events().next_type("ready").is_null());
  auto resumes = service_->requests("resume");
  ASSERT_EQ(resumes.size(), 1u);
  EXPECT_EQ(resumes[0]["token"], token);
}

TEST_F(SessionTest, BadInputFromTheServiceChangesNothing) {
  // The client is built here and not by start(), so that the test holds the voice engine and can
  // look at its receivers. The engine is marked active, so that the voice frames below aren't
  // passed over merely because it is idle.
  auto voice = new_shared_voice_engine();
  voice->active = true;
  auto client = std::make_unique<Client>(app_data_, config(), voice);
  ASSERT_FALSE(client->events().next_type("login").is_null());
  client->send(login_request("alice", "alice-pass-1", "", ""));
  ASSERT_FALSE(client->events().next_type("ready").is_null());
  int connections = service_->connections_accepted();
  std::int64_t alice = service_->user_id("alice");

  service_->send_text(alice, "{not json");
  service_->send_text(alice, "[1,2");
  // In these frames the first byte is the kind, the next eight are the sender and the rest is the
  // payload: 1 + 8 = 9 bytes leave none. Eight 0xFF bytes read as a signed number give -1.
  service_->send_binary(alice, {1, 5, 0, 0, 0, 0, 0, 0, 0});                                // 9 bytes: no payload
  service_->send_binary(alice, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8});                          // sender 0
  service_->send_binary(alice, {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8});  // sender -1
  service_->send_binary(alice, {9, 5, 0, 0, 0, 0, 0, 0, 0, 0xF8});                          // unknown kind
  service_->send_json(alice, {{"t", "no_such_type"}, {"room", 10}});
  service_->send_json(alice, {{"t", 5}});
  service_->send_json(alice, json::array({1, 2}));
  // Sent last as a marker: once it arrives, the bad frames before it have been dealt with. It also
  // shows that trailing spaces and a newline are accepted.
  service_->send_text(alice, "{\"t\":\"typing\",\"room\":10,\"user\":2}  \n");

  EXPECT_FALSE(client->events().next_type("no_such_type").is_null());
  json typing = client->events().next_type("typing");
  EXPECT_EQ(typing["room"], 10);
  auto all = client->events().all();
  // JSON that parses can reach the interface even when its type is unknown or it is no object at
  // all; the bad voice frames must add no receiver.
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const json& e) { return e.is_array(); }));
  {
    std::lock_guard held(voice->lock);
    EXPECT_TRUE(voice->receivers.empty());
  }
  // Still the same connection, still answering.
  client->send(history_request(10));
  EXPECT_FALSE(client->events().next_type("history").is_null());
  EXPECT_EQ(service_->connections_accepted(), connections);
  for (const auto& t : client->events().types()) EXPECT_NE(t, "offline");
}

TEST_F(SessionTest, AFrameNested200000DeepIsDroppedAndTheSessionGoesOn) {
  auto client = signed_in();
  const std::int64_t alice = service_->user_id("alice");
  const int connections = service_->connections_accepted();
  // The brackets balance, so this is well-formed JSON and its depth is the reason to drop it.
  // Handling such nesting by recursion could exhaust the stack.
  service_->send_text(alice, "{\"t\":\"post\",\"room\":10,\"id\":1,\"post\":" + std::string(200'000, '[') +
                                 std::string(200'000, ']') + "}");
  service_->send_json(alice, {{"t", "typing"}, {"room", 10}, {"user", 2}});
  EXPECT_FALSE(client->events().next_type("typing").is_null());
  for (const auto& t : client->events().types()) EXPECT_NE(t, "post");
  EXPECT_EQ(service_->connections_accepted(), connections);
}

TEST_F(SessionTest, AMessageLongerThanTheProtocolNeedsEndsTheConnectionAndTheClientResumes) {
  auto client = signed_in();
  const std::int64_t alice = service_->user_id("alice");
  const int connections = service_->connections_accepted();
  struct Case {
    const char* name;
    std::size_t bytes;
    bool ends_connection;
  };
  const Case cases[] = {
      {"just inside the limit", MAX_SERVER_MESSAGE_BYTES, false},
      {"just beyond it", MAX_SERVER_MESSAGE_BYTES + 1, true},
      {"sixteen megabytes", 16u << 20, true},
  };
  int expected_connections = connections;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head = "{\"t\":\"typing\",\"room\":10,\"user\":3,\"pad\":\"";
    // head is 40 bytes and the closing quote and brace are 2, so the padding makes the message
    // exactly c.bytes long: for 16,777,216 bytes it is 16,777,174 characters.
    service_->send_text(alice, head + std::string(c.bytes - head.size() - 2, 'x') + "\"}");
    if (c.ends_connection) {
      EXPECT_FALSE(client->events().next_type("offline").is_null());
      ++expected_connections;
      // Both conditions are needed. The accepted count rises before the client has signed in
      // again, and the next message needs one live session to go to.
      EXPECT_TRUE(service_->wait_until(
          [&] { return service_->connections_accepted() == expected_connections && service_->open_sessions() == 1; },
          10s));
    } else {
      EXPECT_EQ(client->events().next_type("typing")["user"], 3);
    }
  }
  client->send(history_request(10));
  EXPECT_FALSE(client->events().next_type("history").is_null());
}

TEST_F(SessionTest, ClosingTheRequestQueueEndsTheNetworkThread) {
  auto client = signed_in();
  EXPECT_TRUE(client->stop(3000ms));
}

TEST_F(SessionTest, ClosingTheRequestQueueWhileSignedOutEndsTheNetworkThread) {
  auto client = start();
  ASSERT_FALSE(client->events().next_type("login").is_null());
  // Here the client is waiting for a sign-in request with no session open, a different wait to
  // break off from than the live connection in the test above.
  EXPECT_TRUE(client->stop(3000ms));
}

TEST_F(SessionTest, ServerMessagesWaitForAFullInterfaceQueueInsteadOfBeingLost) {
  auto client = signed_in();
  const std::int64_t alice = service_->user_id("alice");
  // Twice the capacity, so the queue fills up while the test sleeps and the client has to hold
  // messages back. Time spent waiting for room must not count as silence from the service, hence
  // the check for "offline" at the end.
  const int count = static_cast<int>(UI_EVENT_QUEUE_CAPACITY) * 2;
  for (int i = 1; i <= count; ++i) service_->send_json(alice, {{"t", "typing"}, {"room", 10}, {"user", i}});
  std::this_thread::sleep_for(600ms);  // the interface is busy elsewhere; longer than the silence limit
  auto typing = client->events().wait_all("typing", count);
  ASSERT_EQ(static_cast<int>(typing.size()), count);
  // Consecutive numbers from 1 show that nothing was lost, repeated or reordered.
  for (int i = 0; i < count; ++i) EXPECT_EQ(typing[i]["user"], i + 1);
  for (const auto& t : client->events().types()) EXPECT_NE(t, "offline");
}

TEST_F(SessionTest, RegisterAndRecoverAlsoSignIn) {
  struct Case {
    json request;
    std::string login;
  };
  // The order matters: the recovery gives vera the new password that the last case signs in with.
  const Case cases[] = {
      {register_request("newcomer", "секрет-1", "Новичок", ""), "newcomer"},
      {recover_request("vera", "new-pass", "", "VERA-RECOVERY-0003"), "vera"},
      {login_request("vera", "new-pass", "", ""), "vera"},
  };
  for (const auto& c : cases) {
    // A token stored by the case before would make the client resume, and the "login" event
    // awaited below wouldn't come. On the first pass there is no file, which remove reports as
    // false without throwing.
    std::filesystem::remove(session_bin());
    auto client = start();
    ASSERT_FALSE(client->events().next_type("login").is_null());
    client->send(c.request);
    json ready = client->events().next_type("ready");
    ASSERT_FALSE(ready.is_null()) << c.request.dump();
    EXPECT_EQ(json_i64(ready, "uid"), service_->user_id(c.login));
    // Without a settings file the request goes out as the interface built it.
    EXPECT_FALSE(service_->requests(json_text(c.request, "t")).back().contains("mode"));
  }
}

TEST_F(SessionTest, AServiceThatNeverAnswersTheHandshakeFailsAtTheConnectDeadline) {
  // A listening socket that is never accepted: TCP connects, TLS gets no answer.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 from the initialiser, so the system picks a free one; getsockname then
  // reads it back for the address below.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  auto cfg = config();
  cfg.base_url = "https://localhost:" + std::to_string(ntohs(address.sin_port)) + "/ks";
  cfg.timing.connect_timeout = 400ms;
  auto client = start(cfg);
  ASSERT_FALSE(client->events().next_type("login").is_null());
  auto asked = std::chrono::steady_clock::now();
  client->send(login_request("alice", "alice-pass-1", "", ""));
  json notice = client->events().next_type("error", 5000ms);
  auto waited = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(json_text(notice, "message"), "Нет связи с localhost. Проверьте подключение.");
  // The lower bound shows that the client ran into its 400 ms deadline and wasn't refused at once;
  // the upper one, that it didn't wait long beyond it.
  EXPECT_GE(waited, 350ms);
  EXPECT_LT(waited, 2000ms);
  // The client goes first, so the listening socket outlives the client's use of it.
  client.reset();
  ::close(listener);
}
