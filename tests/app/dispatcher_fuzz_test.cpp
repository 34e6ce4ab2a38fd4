/*
 * Feeds the dispatcher 20000 randomly damaged messages and checks after each one that nothing was
 * thrown and that the record still works. Valid examples come from corpus(), mutate() damages a
 * copy with values from random_value(), and the test hands the result to the server or the local
 * entry point in turn. One generator with a fixed seed drives all choices, so a failing run can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <random>

#include "app/dispatcher.h"
#include "dialogs/dialog_layer.h"
#include "app_fixture.h"

namespace {
// One valid example of every event the dispatcher knows.
std::vector<Json> corpus() {
  // The test picks entries 0, 1 and 3 by index to restore a signed-in record with a history, so
  // "ready", the state and "history" must keep these places. The other entries can stand in any
  // order.
  std::vector<Json> out = {
      Json::parse(R"({"t":"ready","uid":1,"token":null})"),
      sample_state(),
      Json::parse(R"({"t":"online","people":[{"id":2,"voice":12,"share":true,"paused":false,"presenter":true},
                                           {"id":1,"voice":12}]})"),
      Json::parse(R"({"t":"history","room":10,"list":[{"id":1,"uid":2,"body":"a","reply":0}],"before":0})"),
      Json::parse(R"({"t":"thread","room":10,"id":1,"list":[{"id":1,"uid":2}],"before":0})"),
      Json::parse(R"({"t":"pins","room":10,"list":[{"id":1,"uid":2,"pin":1}]})"),
      Json::parse(R"({"t":"search","room":10,"list":[],"before":3})"),
      Json::parse(R"({"t":"locate","room":10,"list":[{"id":5}],"before":0})"),
      Json::parse(R"({"t":"found","room":10,"all":false,"query":"a","list":[{"id":2}],"before":0})"),
      Json::parse(R"({"t":"post","room":10,"id":2,"post":{"id":2,"uid":2,"body":"b","reply":1},"new":true})"),
      Json::parse(R"({"t":"post","room":10,"id":1,"post":null})"),
      Json::parse(R"({"t":"typing","room":10,"user":2})"),
      Json::parse(R"({"t":"upload_note","room":10,"file":"0123456789012345678901234567890123456789","reply":0})"),
      Json::parse(R"({"t":"voice","room":12,"perms":255,"server_deaf":false})"),
      Json::parse(R"({"t":"left"})"),
      Json::parse(R"({"t":"ring","user":2,"call":"c","room":14,"space":6,"video":false})"),
      Json::parse(R"({"t":"ringing","room":12,"call":"c","user":2})"),
      Json::parse(R"({"t":"call_declined","room":12,"call":"c","user":2})"),
      Json::parse(R"({"t":"call_reaction","room":12,"user":2,"emoji":"🔥"})"),
      Json::parse(R"({"t":"open","space":6})"),
      Json::parse(R"({"t":"sound","room":12,"uid":2,"sound":1})"),
      Json::parse(R"({"t":"viewers","users":[2,3]})"),
      Json::parse(R"({"t":"camera_viewers","count":2})"),
      Json::parse(R"({"t":"video_key"})"),
      Json::parse(R"({"t":"camera_key"})"),
      Json::parse(R"({"t":"video_pressure"})"),
      Json::parse(R"({"t":"screen_end","id":1,"message":"конец"})"),
      Json::parse(R"({"t":"screen_warning","id":1,"message":"внимание"})"),
      Json::parse(R"({"t":"hotkey","id":68})"),
      Json::parse(R"({"t":"audit","space":5,"list":[{"event":1,"login":"a","detail":"","at":0}]})"),
      Json::parse(R"({"t":"effective","space":5,"list":[]})"),
      Json::parse(R"({"t":"bot_key","token":"tok"})"),
      Json::parse(R"({"t":"saved_posts","list":[]})"),
      Json::parse(R"({"t":"invitations","space":5,"list":[{"code":"x"}]})"),
      Json::parse(R"({"t":"invite_created","space":5,"code":"y"})"),
      Json::parse(R"({"t":"saved_post"})"),
      Json::parse(R"({"t":"button_sent"})"),
      Json::parse(R"({"t":"factor_setup","security":{"mfa":false},"secret":"abc"})"),
      Json::parse(R"({"t":"factor_codes","security":{"mfa":true},"codes":["1","2"]})"),
      Json::parse(R"({"t":"factor_off","security":{}})"),
      Json::parse(R"({"t":"calendar","list":[{"id":1,"gid":5,"rid":10,"name":"e","at":100,"going":1}]})"),
      Json::parse(
          R"({"t":"art","key":"a0000000000000000000000000000000000000000000000000000000000000000","data":"aGk="})"),
      Json::parse(R"({"t":"pong","ms":12})"),
      Json::parse(R"({"t":"error","message":"код","restore":{"room":10,"body":"x"}})"),
      Json::parse(R"({"t":"saved"})"),
      Json::parse(R"({"t":"login"})"),
      Json::parse(R"({"t":"offline"})"),
      Json::parse(R"({"t":"reset"})"),
  };
  return out;
}

// Beyond depth 2 the draw is from 8 cases instead of 10, which leaves out lists and objects and so
// ends the recursion. At depth 3 only plain values can come out.
Json random_value(std::mt19937_64& rng, int depth) {
  switch (rng() % (depth > 2 ? 8 : 10)) {
    case 0:
      return nullptr;
    case 1:
      return static_cast<bool>(rng() & 1);
    case 2:
      // Gives -5 to 24, a range that holds the sample's person, space and room ids, so a damaged
      // message often still points at something real. The cast comes before the subtraction
      // because the generator's result is unsigned and would wrap.
      return static_cast<std::int64_t>(rng() % 30) - 5;
    case 3:
      // This limit and the unsigned one below catch arithmetic and conversions: the first cannot
      // be negated, and the second does not fit a signed 64-bit id.
      return std::numeric_limits<std::int64_t>::min();
    case 4:
      return std::numeric_limits<std::uint64_t>::max();
    case 5:
      return 3.5;
    case 6:
      // The first two bytes are not valid UTF-8, so a plain dump() of an event that holds this
      // text would throw.
      return std::string("\xff\xfe код");
    case 7:
      // Lengths run from 0 to 69, on both sides of the 40 characters of the corpus's file name.
      return std::string(static_cast<std::size_t>(rng() % 70), 'a');
    case 8: {
      Json list = Json::array();
      for (int i = static_cast<int>(rng() % 3); i > 0; --i) list.push_back(random_value(rng, depth + 1));
      return list;
    }
    default: {
      Json object = Json::object();
      const char* keys[] = {"id", "uid", "room", "gid", "voice", "list", "post", "perms", "stage", "other"};
      // The same key may be drawn twice; the later value then replaces the earlier one and the
      // object ends up smaller.
      for (int i = static_cast<int>(rng() % 3); i > 0; --i) object[keys[rng() % 10]] = random_value(rng, depth + 1);
      return object;
    }
  }
}

// Replaces, removes or adds keys anywhere in the value; "t" is kept so the
// handler is reached, except now and then.
void mutate(Json& value, std::mt19937_64& rng, int depth = 0) {
  if (value.is_object()) {
    std::vector<std::string> keys;
    // The keys are copied first because the loop below erases members, which would invalidate an
    // iterator over the live object.
    for (auto& [key, item] : value.items()) keys.push_back(key);
    for (const auto& key : keys) {
      if (key == "t" && rng() % 20 != 0) continue;
      // Three of the six outcomes leave the member alone, so about half of each object survives
      // and many messages still get past a handler's first checks.
      switch (rng() % 6) {
        case 0:
          value[key] = random_value(rng, depth);
          break;
        case 1:
          value.erase(key);
          break;
        case 2:
          mutate(value[key], rng, depth + 1);
          break;
        default:
          break;
      }
    }
    // Runs after the loop, so it can bring back a "room" that was just erased, or add one to a
    // message or nested object that never had it.
    if (rng() % 4 == 0) value["room"] = random_value(rng, depth);
  } else if (value.is_array()) {
    for (auto& item : value)
      if (rng() % 3 == 0) mutate(item, rng, depth + 1);
    // Appending waits until the loop is over, since growing the array would invalidate the
    // reference to the current item.
    if (rng() % 4 == 0) value.push_back(random_value(rng, depth));
  } else if (rng() % 2 == 0) {
    // Passing the depth on keeps the nesting limit valid for values that replace something deep
    // inside a message.
    value = random_value(rng, depth);
  }
}
}  // namespace

class DispatcherFuzz : public AppFixture {};

TEST_F(DispatcherFuzz, MutatedServerMessagesNeverThrowOrBreakTheRecord) {
  const std::vector<Json> seeds = corpus();
  // The standard fixes this generator's output, and the draws use plain remainders instead of
  // library distributions, whose results may differ between implementations.
  std::mt19937_64 rng(20261226);
  // An exception caught inside the dispatcher would not reach ASSERT_NO_THROW; it shows as a rise
  // in this counter.
  const std::size_t faults_before = dispatcher_faults(*app);
  for (int round = 0; round < 20000; ++round) {
    // Damaged events can sign the user out or empty the state, after which many handlers would
    // have little to work on. Signing in again every 200 rounds keeps them in reach.
    if (round % 200 == 0) {
      handle_server_event(*app, seeds[0]);
      handle_server_event(*app, seeds[1]);
      handle_server_event(*app, seeds[3]);
    }
    // Some answers are taken only while their dialog is open. "find" opens in rounds 0, 100, 200
    // and so on, "invite" in rounds 50, 150 and so on.
    if (round % 50 == 0) open_dialog(*app, round % 100 == 0 ? "find" : "invite", Json{{"all", false}});
    // A copy is damaged, so the seeds stay valid for later rounds.
    Json event = seeds[rng() % seeds.size()];
    mutate(event, rng);
    // Every type also arrives as the client's own event, so both doors are tried.
    if (round % 2 == 0) {
      // The replacing error handler is needed in the failure text, because the event may hold
      // invalid UTF-8 and the default dump() would throw while reporting.
      ASSERT_NO_THROW(handle_server_event(*app, event)) << event.dump(-1, ' ', false, Json::error_handler_t::replace);
    } else {
      ASSERT_NO_THROW(handle_local_event(*app, event)) << event.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // Checked after each event, so the message names the one that raised the counter and not a
    // later one.
    ASSERT_EQ(dispatcher_faults(*app), faults_before)
        << "a handler threw on " << event.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The record stays usable: its queues drain and its documents are still JSON.
    sent();
    own_events();
    ASSERT_TRUE(app->settings.is_object());
  }
}
