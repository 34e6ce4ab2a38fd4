// One frame of the navigation screens (space rail, channel side bar, member
// list; and the friends home) over a large community: 200 servers, 5,000
// rooms, 20,000 people (or the benchmark's argument: 1,000, 10,000 or
// 100,000) who are all members of the open server, a tenth of them online and
// 300 in its voice rooms. Drawn in headless toolkit frames with the client's
// fonts, clipped to the regions the main window gives them. The changes go
// through the dispatcher as the service's messages do, so each figure holds
// the model's patch and the frame after it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/dispatcher.h"
#include "state/actions.h"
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
constexpr int DEFAULT_PEOPLE = 20000;
constexpr int IN_VOICE = 300;
constexpr int OPEN_SPACE = 1;

json big_state(int count = DEFAULT_PEOPLE) {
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
  for (int p = 1; p <= count; ++p) {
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

json big_presence(const json& state, int count = DEFAULT_PEOPLE) {
  const int online_count = count / 10;
  // Voice rooms of the open server, for the people in voice.
  std::vector<std::int64_t> voice_rooms;
  for (const json& room : state["rooms"])
    if (room["gid"] == OPEN_SPACE && room["voice"] == 1) voice_rooms.push_back(room["id"]);
  json people = json::array();
  for (int p = 1; p <= online_count; ++p) {
    json entry = {{"id", p * 7 % count + 1}, {"game", p % 4 ? "" : "Factorio"}};
    if (p <= IN_VOICE) entry["voice"] = voice_rooms[static_cast<std::size_t>(p) % voice_rooms.size()];
    people.push_back(std::move(entry));
  }
  return {{"t", "online"}, {"people", people}};
}

struct Fixture {
  explicit Fixture(int people = DEFAULT_PEOPLE) {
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
    handle_server_event(*app, json{{"t", "ready"}, {"uid", 1}});
    app->is_online = true;
    handle_server_event(*app, big_state(people));
    handle_server_event(*app, big_presence(app->server_state, people));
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
              [&] { draw_side_bar(app, false, app.model.space(app.current_space)); });
    in_region("members", ImVec2(1160, 69), ImVec2(1370, 837), [&] { draw_member_list(app); });
  });
}

void open_server(Fixture& f) {
  open_space(*f.app, OPEN_SPACE);
  open_room(*f.app, 10000);
  f.requests->try_recv();
}

void BM_ServerViewFrame(benchmark::State& st) {
  Fixture f(static_cast<int>(st.range(0)));
  open_server(f);
  server_view_frame(f);
  for (auto _ : st) server_view_frame(f);
  st.counters["rooms"] = ROOMS;
  st.counters["members"] = static_cast<double>(st.range(0));
}
BENCHMARK(BM_ServerViewFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Drains what the client queued, so the request queue never fills.
void drain(Fixture& f) {
  while (f.requests->try_recv()) {
  }
}

// The frame right after a server message, the dispatcher's work included;
// building the message (a copy of a prepared one) is left out.
template <typename Next>
void server_view_after(benchmark::State& st, Next next) {
  Fixture f(static_cast<int>(st.range(0)));
  open_server(f);
  server_view_frame(f);
  std::uint64_t n = 0;
  for (auto _ : st) {
    st.PauseTiming();
    json message = next(f, n++);
    drain(f);
    st.ResumeTiming();
    if (!message.is_null()) handle_server_event(*f.app, std::move(message));
    server_view_frame(f);
  }
  st.counters["members"] = static_cast<double>(st.range(0));
}

// Someone comes online and goes again: every other message has one more entry.
void BM_ServerViewFrameAfterAPresenceChange(benchmark::State& st) {
  const json base = big_presence(big_state(static_cast<int>(st.range(0))), static_cast<int>(st.range(0)));
  json more = base;
  more["people"].push_back({{"id", static_cast<int>(st.range(0))}});
  server_view_after(st, [&](Fixture&, std::uint64_t n) { return n % 2 ? base : more; });
}
// A new message from someone else in a room of the open server that is not open.
void BM_ServerViewFrameAfterANewMessage(benchmark::State& st) {
  server_view_after(st, [](Fixture&, std::uint64_t n) {
    const std::int64_t id = 1000 + static_cast<std::int64_t>(n);
    return json{{"t", "post"}, {"room", 10200}, {"id", id}, {"new", true},
                {"post", {{"id", id}, {"uid", 2}, {"rid", 10200}, {"body", "привет"}}}};
  });
}
// Opening another text room of the open server.
void BM_ServerViewFrameAfterARoomSwitch(benchmark::State& st) {
  server_view_after(st, [](Fixture& f, std::uint64_t n) {
    open_room(*f.app, n % 2 ? 10000 : 10200);
    return json();
  });
}
// A member joins: the service sends the whole new state. The first figure
// is the frame alone after the dispatcher took it, the second both.
void BM_ServerViewFrameAfterAMemberJoined(benchmark::State& st) {
  const int people = static_cast<int>(st.range(0));
  Fixture f(people);
  open_server(f);
  json joined = big_state(people);
  joined["members"].push_back({{"gid", OPEN_SPACE}, {"uid", people + 1}});
  joined["people"].push_back({{"id", people + 1}, {"login", "new"}, {"name", "Новенький"}});
  const json before = big_state(people);
  std::uint64_t n = 0;
  for (auto _ : st) {
    st.PauseTiming();
    handle_server_event(*f.app, n++ % 2 ? before : joined);
    drain(f);
    st.ResumeTiming();
    server_view_frame(f);
  }
  st.counters["members"] = people;
}
void BM_NewStateDispatchedAndDrawn(benchmark::State& st) {
  const int people = static_cast<int>(st.range(0));
  const json state = big_state(people);
  server_view_after(st, [&](Fixture&, std::uint64_t) { return state; });
}
BENCHMARK(BM_ServerViewFrameAfterAPresenceChange)
    ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ServerViewFrameAfterANewMessage)
    ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ServerViewFrameAfterARoomSwitch)
    ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ServerViewFrameAfterAMemberJoined)
    ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_NewStateDispatchedAndDrawn)
    ->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_FriendsHomeFrame(benchmark::State& st) {
  Fixture f;
  AppState& app = *f.app;
  auto frame = [&] {
    f.ui.frame([&] {
      in_region("rail", ImVec2(0, 0), ImVec2(76, 842), [&] { draw_space_rail(app, false); });
      in_region("side", ImVec2(86, 72), ImVec2(316, 768), [&] { draw_side_bar(app, false, nullptr); });
      in_region("friends", ImVec2(352, 84), ImVec2(1354, 834), [&] { draw_friends_section(app, 1002); });
    });
  };
  frame();
  for (auto _ : st) frame();
}
BENCHMARK(BM_FriendsHomeFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The member sections alone, without drawing: built for the open server
// after a new state, then kept.
void BM_MemberSectionsAfterANewState(benchmark::State& st) {
  Fixture f(static_cast<int>(st.range(0)));
  const json state = f.app->server_state;
  const json presence = f.app->presence;
  for (auto _ : st) {
    st.PauseTiming();
    f.app->model.rebuild(state);
    st.ResumeTiming();
    benchmark::DoNotOptimize(f.app->model.member_sections(OPEN_SPACE).data());
  }
}
BENCHMARK(BM_MemberSectionsAfterANewState)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
