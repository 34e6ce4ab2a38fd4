/*
 * Checks the text side of the protocol without a connection: request builders turn arguments into
 * JSON, dump_compact turns that into the exact text, and parse_server_message with message_type
 * reads what comes back. Further tests cover the availability mode taken from settings text and
 * the service addresses derived from a host or a base URL. Several are tables of input and
 * expected output; the last one changes environment variables of the whole process and has to
 * clear them again.
 */
#include <gtest/gtest.h>

#include "net/protocol.h"
#include "net/session_store.h"
#include "platform/test_hooks.h"

#include <cstdlib>
#include <string>

using nlohmann::json;

// nlohmann::json keeps object members ordered by key, so the text does not depend on the order in
// which a builder fills them.
TEST(RequestBuilders, WriteCompactJsonWithSortedKeys) {
  struct Case {
    json request;
    const char* text;
  };
  // The rows also fix what is left out or changed. cameras_request turns {9,3,7,1,5,3,2,8} into
  // [1,2,3,5,7,8]: sorted, the second 3 dropped and the list cut to six, so 9 goes.
  // save_post_request writes "remove" when it is true and omits it otherwise, while login_request
  // keeps an empty "otp". send_emote_message puts colons around the name.
  const Case cases[] = {
      {read_request(5), R"({"room":5,"t":"read"})"},
      {history_request(5), R"({"room":5,"t":"history"})"},
      {history_before_request(5, 900, 900), R"({"before":900,"id":900,"room":5,"t":"history"})"},
      {ping_request(), R"({"t":"ping"})"},
      {logout_request(), R"({"t":"logout"})"},
      {send_request_message(10, "Привет", 0), R"({"body":"Привет","id":0,"reply":0,"room":10,"t":"send"})"},
      {send_quick_message(10, "hi", 7), R"({"body":"hi","reply":7,"room":10,"t":"send"})"},
      {edit_request(10, "fixed", 0, 1001), R"({"body":"fixed","id":1001,"reply":0,"room":10,"t":"edit"})"},
      {send_file_message(10, "", "F", 0), R"({"body":"","file":"F","reply":0,"room":10,"t":"send"})"},
      {send_voice_note_message(10, "F", 3), R"({"file":"F","reply":3,"room":10,"t":"send"})"},
      {send_emote_message(10, "cat", "a1", true, 0),
       R"({"body":":cat:","emote":"a1","large":true,"reply":0,"room":10,"t":"send"})"},
      {login_request("alice", "pw", "Алиса", ""),
       R"({"login":"alice","name":"Алиса","otp":"","password":"pw","t":"login"})"},
      {recover_request("a", "new", "123456", "KEY"),
       R"({"login":"a","otp":"123456","password":"new","recovery":"KEY","t":"recover"})"},
      {resume_request("tok", 2), R"({"mode":2,"t":"resume","token":"tok"})"},
      {typing_request(3), R"({"room":3,"t":"typing"})"},
      {cameras_request({9, 3, 7, 1, 5, 3, 2, 8}), R"({"t":"cameras","users":[1,2,3,5,7,8]})"},
      {join_voice_request(12, false, true, false),
       R"({"deaf":true,"mute":false,"ring":true,"room":12,"t":"voice","video":false})"},
      {voice_state_request(0, {}),
       R"({"camera":false,"deaf":false,"mute":false,"paused":false,"quiet":false,"room":0,"share":false,"t":"voice"})"},
      {find_posts_request(10, true, "кот", 0), R"({"all":true,"before":0,"query":"кот","room":10,"t":"find_posts"})"},
      {save_post_request(4, false), R"({"id":4,"t":"save_post"})"},
      {save_post_request(4, true), R"({"id":4,"remove":true,"t":"save_post"})"},
      {member_action_request("kick", 1, 2), R"({"space":1,"t":"kick","user":2})"},
      {invite_revoke_request("abc", 1), R"({"code":"abc","space":1,"t":"invite_revoke"})"},
      {video_hello(7, "key"), R"({"key":"key","t":"video","user":7})"},
      {make_request("audit", {{"space", 1}}), R"({"space":1,"t":"audit"})"},
      {register_request("zoe", "pw", "Зоя", "123456"),
       R"({"login":"zoe","name":"Зоя","otp":"123456","password":"pw","t":"register"})"},
      {thread_request(10, 42), R"({"id":42,"room":10,"t":"thread"})"},
      {thread_before_request(10, 42, 500), R"({"before":500,"id":42,"room":10,"t":"thread"})"},
      {react_request(10, 77, "👍"), R"({"emoji":"👍","id":77,"room":10,"t":"react"})"},
      {vote_request(10, 77, 1), R"({"choice":1,"id":77,"room":10,"t":"vote"})"},
      {bot_button_request(77, 10, "yes"), R"({"action":"yes","id":77,"room":10,"t":"bot_button"})"},
      {bot_button_request(nullptr, 10, json{{"k", 1}}), R"({"action":{"k":1},"id":null,"room":10,"t":"bot_button"})"},
      {saved_request(), R"({"t":"saved"})"},
      {dm_request(2), R"({"t":"dm","user":2})"},
      {person_request("accept", 3), R"({"t":"accept","user":3})"},
      {person_request("unblock", 3), R"({"t":"unblock","user":3})"},
      {member_profile_reset_request(5, 9), R"({"remove":true,"space":5,"t":"guild_profile","user":9})"},
      {timeout_request(5, 9, 0), R"({"seconds":0,"space":5,"t":"timeout","user":9})"},
      {voice_limit_request(5, 9, true, false), R"({"deaf":false,"mute":true,"space":5,"t":"voice_limit","user":9})"},
      {member_action_request("disconnect", 5, 9), R"({"space":5,"t":"disconnect","user":9})"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_compact(c.request), c.text);
}

TEST(RequestBuilders, ArtTakesAtMostTwelveKeys) {
  std::vector<std::string> keys;
  for (int i = 0; i < 15; ++i) keys.push_back("a" + std::to_string(i));
  // Fifteen keys, a0 to a14, go in; the first twelve stay in order, so the last is a11.
  json request = art_request(keys);
  ASSERT_EQ(request["keys"].size(), ART_KEYS_PER_REQUEST);
  EXPECT_EQ(request["keys"].back(), "a11");
}

TEST(RequestBuilders, InvalidUtf8IsReplacedNotThrown) {
  // The bytes FF and FE occur in no valid UTF-8 text. The library's dump() throws on them by
  // default, so dump_compact has to ask for replacement instead.
  std::string bad = "ok\xFF\xFE";
  EXPECT_NO_THROW({
    auto request = typing_request(1);
    request["body"] = bad;
    auto text = dump_compact(request);
    EXPECT_NE(text.find("ok"), std::string::npos);
  });
}

TEST(ServerMessages, ParseAcceptsTrailingWhiteSpaceAndRejectsTheRest) {
  EXPECT_TRUE(parse_server_message("{\"t\":\"post\"}  \r\n\t"));
  // An array passes here: parsing checks the syntax, and message_type deals with values that are
  // no object.
  EXPECT_TRUE(parse_server_message("[1,2]"));
  for (const char* bad : {"", "{", "{\"t\":}", "{} {}", "{\"t\":\"x\"} x", "nul"})
    EXPECT_FALSE(parse_server_message(bad)) << bad;
}

// An unsuitable shape yields an empty string and no exception, so a caller can compare types
// without checking the value first.
TEST(ServerMessages, TypeIsReadOnlyFromTextInObjects) {
  EXPECT_EQ(message_type(json{{"t", "ready"}}), "ready");
  EXPECT_EQ(message_type(json{{"t", 5}}), "");
  EXPECT_EQ(message_type(json::array({"t"})), "");
  EXPECT_EQ(message_type(json("t")), "");
}

TEST(SettingsMode, AvailabilityIsAnIntegerClampedToZeroToThree) {
  struct Case {
    const char* settings;
    std::optional<std::int64_t> mode;
  };
  // Integers are clamped, so 4 gives 3 and -1 gives 0. 2.0, "2" and 18446744073709551615 give 0
  // because they are no signed 64-bit integers; the last one is not clamped to 3. A missing key or
  // a top-level array also gives 0, while nullopt is kept for text that does not parse, so a
  // caller can tell the two apart.
  const Case cases[] = {
      {R"({"availability":2})", 2},
      {R"({"availability":3})", 3},
      {R"({"availability":4})", 3},
      {R"({"availability":-1})", 0},
      {R"({"availability":2.0})", 0},
      {R"({"availability":"2"})", 0},
      {R"({"availability":18446744073709551615})", 0},
      {R"({})", 0},
      {R"([])", 0},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(availability_mode(c.settings), c.mode) << c.settings;
}

TEST(ServiceAddress, WebSocketAndHostAreDerivedFromTheBaseUrl) {
  EXPECT_EQ(websocket_url("https://chat.example.org/ks"), "wss://chat.example.org/ks/connect");
  EXPECT_EQ(websocket_url("https://localhost:47601/ks"), "wss://localhost:47601/ks/connect");
  EXPECT_EQ(service_host_name("https://localhost:47601/ks"), "localhost");
  EXPECT_EQ(service_host_name("https://chat.example.org/ks"), "chat.example.org");
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(default_server_url().rfind("https://", 0), 0u);
  EXPECT_EQ(default_server_url().substr(default_server_url().size() - 3), "/ks");
}

TEST(ServiceAddress, OnlyAPlainHostAndPortMakeAServiceUrl) {
  struct Case {
    const char* host;
    const char* url;
  };
  // The port may be absent, but after a colon it must be a whole number from 1 to 65535. An IPv6
  // address needs brackets that are closed and not empty. Characters such as "/" and "@" are
  // refused because they would change how the finished URL reads: with "evil.org/ks?x=" the fixed
  // "/ks" would end up in the query.
  const Case cases[] = {
      {"localhost:40123", "https://localhost:40123/ks"},
      {"localhost", "https://localhost/ks"},
      {"127.0.0.1:1", "https://127.0.0.1:1/ks"},
      {"chat.example.org:65535", "https://chat.example.org:65535/ks"},
      {"[::1]:40123", "https://[::1]:40123/ks"},
      {"[::1]", "https://[::1]/ks"},
      {"", ""},
      {"localhost:", ""},
      {"localhost:0", ""},
      {"localhost:65536", ""},
      {"localhost:123456", ""},
      {"localhost:12a", ""},
      {":40123", ""},
      {"-localhost:1", ""},
      {"evil.org/ks?x=", ""},
      {"user@evil.org", ""},
      {"evil.org:1/", ""},
      {"a b:1", ""},
      {"[::1", ""},
      {"[]:1", ""},
      {"[::1]x", ""},
      {"[g::1]:1", ""},
      {"localhost:1\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(service_url_for_host(c.host), c.url) << c.host;
  // The length limit lies between these two rows: 261 characters still pass, 262 do not.
  EXPECT_EQ(service_url_for_host(std::string(262, 'a')), "");
  EXPECT_EQ(service_url_for_host(std::string(261, 'a')), "https://" + std::string(261, 'a') + "/ks");
}

// The test build moves the client through its variables; a value that is no
// host leaves the built-in address in place.
TEST(ServiceAddress, TheTestVariablesMoveTheClientToAnotherServiceAndCa) {
  if (!test_hooks_enabled()) GTEST_SKIP() << "a build without test hooks";
  const std::string built_in = default_server_url(), built_in_ca = default_extra_ca_file();
  setenv(TEST_SERVICE_HOST_VARIABLE, "localhost:40999", 1);
  setenv(TEST_SERVICE_CA_VARIABLE, "/tmp/other-ca.pem", 1);
  EXPECT_EQ(default_server_url(), "https://localhost:40999/ks");
  EXPECT_EQ(default_extra_ca_file(), "/tmp/other-ca.pem");
  // This host is refused, and the address falls back to the built-in one instead of becoming
  // empty.
  setenv(TEST_SERVICE_HOST_VARIABLE, "evil.org/x?", 1);
  EXPECT_EQ(default_server_url(), built_in);
  // The environment belongs to the process, so variables left set would move later tests too. The
  // checks below also show that both values are worked out again on a later call.
  unsetenv(TEST_SERVICE_HOST_VARIABLE);
  unsetenv(TEST_SERVICE_CA_VARIABLE);
  EXPECT_EQ(default_server_url(), built_in);
  EXPECT_EQ(default_extra_ca_file(), built_in_ca);
}
