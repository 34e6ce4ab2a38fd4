// Two signed-in clients on real network sessions against the loopback
// service: what one writes in the composer, edits and deletes shows in the
// other's open room. The first client is driven through its composer in
// headless frames; the second applies what arrives as its frame loop does
// and draws its room view.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "state/actions.h"
#include "state/app_state.h"
#include "app/dispatcher.h"
#include "app/temp_app_data.h"
#include "chat/room/room_view.h"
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

const ImRect VIEW(ImVec2(326, 0), ImVec2(1380, 842));

// Takes what is waiting and returns without blocking. Server messages are applied in the order
// they came; events of other kinds are taken off the queue and dropped.
void apply_events(AppState& app) {
  while (auto event = app.event_rx.try_recv())
    if (auto* message = std::get_if<json>(&*event)) handle_server_event(app, std::move(*message));
}

// Holds one loopback service and two apps, each with its own network thread, data folder and
// headless frame. Network events change an app's state just when the test applies them on its own
// thread, through pump or a frame helper, so between those calls the state stands still and can be
// checked.
class TwoClients : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both apps have to exist before the first pump, which applies the events of both.
    alice = start("alice", "alice-pass-1");
    boris = start("boris", "boris-pass-2");
    for (AppState* app : {alice.get(), boris.get()}) {
      ASSERT_TRUE(pump([&] { return app->is_online && app->server_state.is_object(); })) << "no sign-in";
      // The space is chosen before open_room, and the messages of room 10 arrive later, which the
      // pump after the loop waits for.
      app->current_space = 1;
      open_room(*app, 10);
    }
    ASSERT_TRUE(pump([&] { return !alice->room_messages.empty() && !boris->room_messages.empty(); })) << "no history";
  }
  void TearDown() override {
    // The clients end while the service and the data folders they use still exist.
    alice.reset();
    boris.reset();
  }

  // Builds a client as the program would, but pointed at the loopback service and its CA file,
  // with fake controls and without fonts. The login is queued here and answered later, so the
  // returned app is not signed in yet; SetUp waits for that.
  std::unique_ptr<AppState> start(const std::string& login, const std::string& password) {
    SessionConfig config = client_session_config();
    config.base_url = service.base_url();
    config.extra_ca_file = service.ca_file().string();
    // A folder for each login keeps the two clients' stored data apart.
    config.app_data = data.folder() / login;
    std::filesystem::create_directories(config.app_data);
    BuildContext context;
    install_fake_controls(context.controls);
    context.install_fonts = false;
    // config is captured by value because it is a local of start(), and the function is handed
    // over to the context.
    context.start_network = [config](UiEventSink sink, SharedVoiceEngine voice) {
      return start_network(config, std::move(sink), voice_frame_sink(std::move(voice)));
    };
    auto app = build_app(std::move(context));
    EXPECT_TRUE(try_send_command(app->requests, login_request(login, password, "", "")) == SendError::none);
    return app;
  }

  // Both clients apply what arrived and draw one frame each, until `done`.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // Applies events without drawing, so a test calls alice_frame or boris_frame before it looks
    // at drawn text. The steady clock keeps the limit right if the system time changes.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      apply_events(*alice);
      apply_events(*boris);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
  }

  void alice_frame() {
    apply_events(*alice);
    alice_ui.frame([&] { draw_room_view(*alice, VIEW, false); });
  }
  // Press and release fall into separate frames, so the composer sees a full key stroke.
  void alice_key(ImGuiKey key) {
    alice_frame();
    alice_ui.key(key, true);
    alice_frame();
    alice_ui.key(key, false);
    alice_frame();
  }
  void boris_frame() {
    apply_events(*boris);
    boris_ui.frame([&] { draw_room_view(*boris, VIEW, false); });
  }

  // Counts in the frame Boris drew last, by exact match with the author's name; a longer text that
  // contains the name, such as the typing line, does not count.
  int boris_rows_by(const std::string& author) {
    int n = 0;
    for (const DrawnText& t : boris_ui.texts()) n += t.text == author;
    return n;
  }

  // The pointer leads into room_messages and is good until the next events are applied, so callers
  // use it at once.
  const json* boris_message(std::int64_t id) {
    for (const json& m : boris->room_messages)
      if (json_i64(m, "id") == id) return &m;
    return nullptr;
  }

  TempAppData data;
  LoopbackService service{ServiceOptions{.record = RecordLimits::for_tests()}};
  std::unique_ptr<AppState> alice, boris;
  HeadlessFrame alice_ui, boris_ui;
};

}  // namespace

TEST_F(TwoClients, AMessageWithAMentionShowsInTheOtherClientWithinASecondAndItsEditAndDeletionFollow) {
  boris_frame();
  boris_frame();
  // The history may already show messages by this author, so later checks compare with this count
  // and not with zero.
  const int alice_rows_before = boris_rows_by("Алиса Смирнова");

  // Alice types, picks the mention from the popup and finishes the line.
  alice_frame();
  alice_ui.click_at(ImVec2(400, 790), [&] { draw_room_view(*alice, VIEW, false); });
  alice_ui.type_text("Привет, @bor");
  alice_frame();
  alice_frame();
  const DrawnText* row = alice_ui.find_text("@boris");
  ASSERT_NE(row, nullptr) << "no mention suggestion";
  alice_ui.click_at(row->pos + ImVec2(5, 5), [&] { draw_room_view(*alice, VIEW, false); });
  alice_frame();
  alice_frame();
  alice_ui.type_text("как дела?");
  alice_frame();
  alice_frame();
  const std::string body = "Привет, @boris как дела?";
  // Checked with ASSERT because the message is later recognised at Boris's end by this exact body.
  ASSERT_EQ(alice->drafts[10], body);

  alice_key(ImGuiKey_Enter);
  // The clock starts once the Enter helper has drawn its last frame, so the second covers the way
  // through the service to Boris's state, not his drawing.
  const auto sent_at = std::chrono::steady_clock::now();
  std::int64_t id = 0;
  ASSERT_TRUE(pump([&] {
    // 0 stands for "not found yet"; the id found here drives the edit and the deletion below.
    for (const json& m : boris->room_messages)
      if (json_str(m, "body") == body) id = json_i64(m, "id");
    return id != 0;
  }));
  const auto shown_after = std::chrono::steady_clock::now() - sent_at;
  EXPECT_LT(shown_after, 1s);
  EXPECT_EQ(alice->drafts[10], "");
  boris_frame();
  boris_frame();
  // Message bodies are drawn by the rich-text renderer; the new row shows by its author header.
  EXPECT_EQ(boris_rows_by("Алиса Смирнова"), alice_rows_before + 1) << "Boris's list does not draw it";

  // The message menu's "Изменить" puts the body into the draft and marks the edit.
  ASSERT_TRUE(pump([&] { return !alice->room_messages.empty() && json_i64(alice->room_messages.back(), "id") == id; }));
  // Sets the same state as the menu entry would, without opening the menu. Waiting for Alice's own
  // copy first makes sure that the message she edits is in her list.
  alice->edit_id = id;
  alice->reply_target = nullptr;
  alice->drafts[10] = body;
  alice_frame();
  alice_frame();
  EXPECT_NE(alice_ui.find_text("Редактирование сообщения"), nullptr);
  // No click is needed: the field kept the focus after the send, and the new text lands behind the
  // body that was put into the draft.
  alice_ui.type_text(" Жду ответа.");
  alice_frame();
  alice_frame();
  alice_key(ImGuiKey_Enter);
  const std::string edited = body + " Жду ответа.";
  ASSERT_TRUE(pump([&] {
    const json* m = boris_message(id);
    return m && json_str(*m, "body") == edited;
  })) << "the edit did not reach Boris";
  EXPECT_EQ(alice->edit_id, 0);
  // The single Enter must have reached the service as one edit.
  EXPECT_EQ(service.requests("edit").size(), 1u);

  // "Удалить" after its confirmation queues the deletion.
  ASSERT_TRUE(send_request(*alice, message_action_request("delete", 10, id)));
  ASSERT_TRUE(pump([&] { return boris_message(id) == nullptr; })) << "the deletion did not reach Boris";
  boris_frame();
  boris_frame();
  // Back to the count from the start, so the row is gone from the drawing and not just from the
  // list of messages.
  EXPECT_EQ(boris_rows_by("Алиса Смирнова"), alice_rows_before);
}

TEST_F(TwoClients, TheOtherClientSeesWhoIsTyping) {
  alice_frame();
  alice_ui.click_at(ImVec2(400, 790), [&] { draw_room_view(*alice, VIEW, false); });
  alice_ui.type_text("пишу");
  // The typing notice is queued while the composer draws the new text, so without this frame
  // nothing would reach Boris.
  alice_frame();
  ASSERT_TRUE(pump([&] { return !boris->typing_seen.empty(); }));
  // pump has applied the notice to Boris's state; the line itself appears when he draws.
  boris_frame();
  EXPECT_NE(boris_ui.find_text("Алиса Смирнова печатает…"), nullptr);
}
