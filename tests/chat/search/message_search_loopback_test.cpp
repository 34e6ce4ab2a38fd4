// The search dialog against the loopback service: real sign-in, real
// "find_posts" and "found", and the jump into the room at the found message.
#include <gtest/gtest.h>

#include <thread>

#include "state/app_state.h"
#include "app/dispatcher.h"
#include "app/temp_app_data.h"
#include "chat/search/message_search.h"
#include "dialogs/dialog_layer.h"
#include "chat/search/search_result_card.h"
#include "loopback_service.h"
#include "net/network_thread.h"
#include "state/network_config.h"
#include "net/protocol.h"
#include "ui/headless_frame.h"
#include "base/json_access.h"
#include "state/fake_controls.h"

using nlohmann::json;
using namespace std::chrono_literals;

namespace {
// Applies what the network delivered, as the frame loop does, until `done` or the time is up.
bool pump_until(AppState& app, const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    while (auto event = app.event_rx.try_recv())
      if (auto* message = std::get_if<json>(&*event)) handle_server_event(app, std::move(*message));
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}
}  // namespace

TEST(MessageSearchOnTheService, FoundMessageOpensItsRoomAtThatMessage) {
  TempAppData data;
  LoopbackService service{ServiceOptions{.record = RecordLimits::for_tests()}};
  SessionConfig config = client_session_config();
  config.base_url = service.base_url();
  config.extra_ca_file = service.ca_file().string();
  config.app_data = data.folder();

  BuildContext context;
  install_fake_controls(context.controls);
  context.install_fonts = false;
  context.start_network = [config](UiEventSink sink, SharedVoiceEngine voice) {
    return start_network(config, std::move(sink), voice_frame_sink(std::move(voice)));
  };
  auto app = build_app(std::move(context));
  HeadlessFrame ui;

  ASSERT_TRUE(try_send_command(app->requests, login_request("alice", "alice-pass-1", "", "")) == SendError::none);
  ASSERT_TRUE(pump_until(*app, [&] { return app->is_online && app->server_state.is_object(); }));

  // Search the first space's "общий" room from its neighbour "новости".
  app->current_space = 1;
  app->current_room = 11;
  open_dialog(*app, "find", json{{"all", true}});
  app->dialog_texts[0] = "Привет";
  search_messages(*app, 0);
  ASSERT_TRUE(pump_until(*app, [&] { return json_at(app->dialog_data, "list").is_array(); }));
  const json list = app->dialog_data["list"];
  ASSERT_EQ(list.size(), 3u);  // the three greetings in "общий", newest first
  EXPECT_EQ(json_str(list[0], "body"), "Привет от демо-аккаунта!");
  EXPECT_EQ(json_str(list[1], "body"), "Привет, Алиса! Рад быть здесь.");

  // The card's jump button: the 29 px square at the right of its header.
  json room = find_by_id(app->server_state, "rooms", 10);
  auto draw = [&] {
    if (app->dialog_kind == "find") draw_search_result_card(400, list[0], room, *app, 10);
  };
  ui.frame(draw);
  ui.click_at({400 - 10 - 14, 10 + 14}, draw);
  EXPECT_EQ(app->dialog_kind, "");
  EXPECT_EQ(app->current_room, 10);
  EXPECT_TRUE(service.wait_for_requests("locate", 1, 5s));
  auto locate = service.requests("locate");
  ASSERT_FALSE(locate.empty());
  EXPECT_EQ(locate[0]["id"], list[0]["id"]);
  EXPECT_EQ(locate[0]["room"], 10);
}
