// One frame of the navigation screens (space rail, channel side bar, member
// list; and the friends home) over a large community: 200 servers, 5,000
// rooms, 20,000 people who are all members of the open server, 2,000 of
// them online and 300 in its voice rooms. Drawn in headless toolkit frames
// with the client's fonts, clipped to the regions the main window gives them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "state/app_state.h"
#include "chat/navigation/channel_sidebar.h"
#include "chat/navigation/friends_page.h"
#include "chat/navigation/member_list.h"
#include "chat/navigation/space_rail.h"
#include "temp_app_data_bench.h"
#include "ui/headless_frame.cpp"  // the test helper, compiled into this binary alone
#include "state/fake_controls.h"

using nlohmann::json;

namespace {
constexpr int SPACES = 200;
constexpr int ROOMS = 5000;
constexpr int PEOPLE = 20000;
constexpr int ONLINE = 2000;
constexpr int IN_VOICE = 300;
constexpr int OPEN_SPACE = 1;

json big_state() {
  json state = {{"t", "state"}};
  json spaces = json::array(), rooms = json::array(), people = json::array(), members = json::array();
  json roles = json::array(), badges = json::array(), contacts = json::array();
  for (int s = 1; s <= SPACES; ++s) {
    spaces.push_back({{"id", s}, {"name", "Сервер " + std::to_string(s)}, {"icon", ""}});
    roles.push_back({{"id", 10 * s}, {"gid", s}, {"name", "Модераторы"}, {"hoist", 1}, {"color", s}});
    roles.push_back({{"id", 10 * s + 1}, {"gid", s}, {"name", "Игроки"}, {"color", s + 1}});
  }
  for (int c = 0; c < 20; ++c) spaces.push_back({{"id", 1000 + c}, {"other", 100 + c}});
  for (int r = 0; r < ROOMS; ++r) {
    const int gid = 1 + r % SPACES;
    rooms.push_back({{"id", 10000 + r},
                     {"gid", gid},
                     {"name", "комната-" + std::to_string(r)},
                     {"voice", (r / SPACES) % 5 == 4 ? 1 : 0},
                     {"category", "раздел " + std::to_string((r / SPACES) % 3)},
                     {"latest", 50 + r % 7},
                     {"seen", 50}});
  }
  for (int p = 1; p <= PEOPLE; ++p) {
    people.push_back({{"id", p},
                      {"login", "user" + std::to_string(p)},
                      {"name", "Человек " + std::to_string(p)},
                      {"status", p % 3 ? "" : "на связи"},
                      {"color", p},
                      {"avatar", ""}});
    members.push_back({{"gid", OPEN_SPACE}, {"uid", p}, {"role", p == 1 ? 2 : (p % 50 == 0 ? 1 : 0)}});
    badges.push_back({{"gid", OPEN_SPACE}, {"uid", p}, {"role_id", p % 10 == 0 ? 10 : 11}});
    if (p > 1 && p <= 400) contacts.push_back({{"sender", 1}, {"target", p}, {"accepted", p % 5 ? 1 : 0}});
  }
  state["spaces"] = std::move(spaces);
  state["rooms"] = std::move(rooms);
  state["people"] = std::move(people);
  state["members"] = std::move(members);
  state["roles"] = std::move(roles);
  state["badges"] = std::move(badges);
  state["contacts"] = std::move(contacts);
  state["blocked"] = json::array();
  return state;
}

json big_presence(const json& state) {
  // Voice rooms of the open server, for the people in voice.
  std::vector<std::int64_t> voice_rooms;
  for (const json& room : state["rooms"])
    if (room["gid"] == OPEN_SPACE && room["voice"] == 1) voice_rooms.push_back(room["id"]);
  json people = json::array();
  for (int p = 1; p <= ONLINE; ++p) {
    json entry = {{"id", p * 7 % PEOPLE + 1}, {"game", p % 4 ? "" : "Factorio"}};
    if (p <= IN_VOICE) entry["voice"] = voice_rooms[static_cast<std::size_t>(p) % voice_rooms.size()];
    people.push_back(std::move(entry));
  }
  return {{"t", "online"}, {"people", people}};
}

struct Fixture {
  Fixture() {
    BuildContext context;
    install_fake_controls(context.controls);
    context.install_fonts = false;
    context.texture_host = std::make_shared<HeadlessTextureHost>();
    context.start_network = [this](UiEventSink, SharedVoiceEngine) {
      auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
      requests = std::make_unique<CommandReceiver>(std::move(rx));
      return tx;
    };
    app = build_app(std::move(context));
    app->own_uid = 1;
    app->is_online = true;
    app->server_state = big_state();
    app->presence = big_presence(app->server_state);
  }
  BenchAppData data;
  std::unique_ptr<CommandReceiver> requests;
  std::unique_ptr<AppState> app;
  HeadlessFrame ui;
};

void in_region(const char* id, ImVec2 min, ImVec2 max, const std::function<void()>& draw) {
  ImGui::SetCursorPos(min);
  ImGui::BeginChild(id, ImVec2(max.x - min.x, max.y - min.y), false);
  draw();
  ImGui::EndChild();
}

// One frame of an open server: the space rail, the room list and the member list.
void server_view_frame(Fixture& f) {
  AppState& app = *f.app;
  f.ui.frame([&] {
    in_region("rail", ImVec2(0, 0), ImVec2(76, 842), [&] { draw_space_rail(app, false); });
    in_region("side", ImVec2(86, 72), ImVec2(316, 768),
              [&] { draw_side_bar(app, false, app.server_state["spaces"][0]); });
    in_region("members", ImVec2(1160, 69), ImVec2(1370, 837), [&] { draw_member_list(app); });
  });
}

void BM_ServerViewFrame(benchmark::State& st) {
  Fixture f;
  f.app->current_space = OPEN_SPACE;
  f.app->current_room = 10000;
  server_view_frame(f);
  for (auto _ : st) server_view_frame(f);
  st.counters["rooms"] = ROOMS;
  st.counters["members"] = PEOPLE;
}
BENCHMARK(BM_ServerViewFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The frame right after a server message: the kept lists that read what it
// changed are rebuilt. "online" changes only the presence list, a "post" the
// read marks of the rooms, a "state" everything.
enum class Change { presence, post, state };
void server_view_after(benchmark::State& st, Change change) {
  Fixture f;
  f.app->current_space = OPEN_SPACE;
  f.app->current_room = 10000;
  AppState& app = *f.app;
  auto frame = [&] {
    ++app.presence_changes;
    if (change != Change::presence) ++app.state_changes;
    if (change == Change::state) ++app.state_replacements;
    server_view_frame(f);
  };
  frame();
  for (auto _ : st) frame();
}
void BM_ServerViewFrameAfterAPresenceChange(benchmark::State& st) { server_view_after(st, Change::presence); }
void BM_ServerViewFrameAfterANewMessage(benchmark::State& st) { server_view_after(st, Change::post); }
void BM_ServerViewFrameAfterANewState(benchmark::State& st) { server_view_after(st, Change::state); }
BENCHMARK(BM_ServerViewFrameAfterAPresenceChange)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ServerViewFrameAfterANewMessage)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ServerViewFrameAfterANewState)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_FriendsHomeFrame(benchmark::State& st) {
  Fixture f;
  AppState& app = *f.app;
  auto frame = [&] {
    f.ui.frame([&] {
      in_region("rail", ImVec2(0, 0), ImVec2(76, 842), [&] { draw_space_rail(app, false); });
      in_region("side", ImVec2(86, 72), ImVec2(316, 768), [&] { draw_side_bar(app, false, json()); });
      in_region("friends", ImVec2(352, 84), ImVec2(1354, 834), [&] { draw_friends_section(app, 1002); });
    });
  };
  frame();
  for (auto _ : st) frame();
}
BENCHMARK(BM_FriendsHomeFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The list derivations alone, without drawing.
void BM_MemberSections(benchmark::State& st) {
  Fixture f;
  for (auto _ : st) {
    auto sections = build_member_sections(f.app->server_state, IdSet{}, OPEN_SPACE);
    benchmark::DoNotOptimize(sections);
  }
}
BENCHMARK(BM_MemberSections)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
