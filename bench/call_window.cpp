// One frame of the call window with 25 people in the call, 12 of their tiles
// on the grid's first page (the avatars drawn as plain discs, as the chat's
// avatar painter would for people without a picture), the toolbar and the
// header. A frame may take 2 ms of CPU; measured here: 0.12 ms (RelWithDebInfo,
// 14,100 vertices a frame, on a machine with a load average of 40).
#include <benchmark/benchmark.h>

#include "app/main_layout_test_app.h"
#include "call/call_actions.h"
#include "call/call_controls.h"
#include "call/call_window.h"
#include "frame_context_bench.h"

namespace {
struct Call {
  Call() {
    AppState& app = *t.app;
    fakes_of(app).real_call = make_call_controls();
    app.own_uid = 1;
    app.current_space = 1;
    app.call_room = 12;
    app.call_started = t.now;
    Json people = Json::array(), presence = Json::array();
    for (int id = 1; id <= 25; ++id) {
      people.push_back({{"id", id}, {"name", "Участник " + std::to_string(id)}, {"color", id}});
      presence.push_back({{"id", id}, {"voice", 12}, {"mute", id % 3 == 0}, {"hand", id % 7 == 0 ? 100 + id : 0}});
    }
    app.server_state = {{"spaces", Json::array({{{"id", 1}, {"name", "Клуб"}}})},
                        {"rooms", Json::array({{{"id", 12}, {"gid", 1}, {"name", "Голос"}, {"voice", 1}},
                                               {{"id", 10}, {"gid", 1}, {"name", "общий"}}})},
                        {"people", people}};
    app.model.rebuild(app.server_state);
    app.presence = {{"t", "online"}, {"people", presence}};
    app.model.apply_presence(app.presence);
    app.current_room = 12;
    app.call_view_open = true;
    painters.avatar = [](AppState&, ImDrawList* draw, ImVec2 centre, std::int64_t, float size, bool) {
      draw->AddCircleFilled(centre, size / 2, IM_COL32(121, 97, 238, 255));
    };
  }
  void frame() {
    ui.begin("main");
    draw_call_window(*t.app, ImRect(ImVec2(326, 0), ImGui::GetIO().DisplaySize), painters);
    ui.end();
  }

  ScreenTestApp t;
  BenchContext ui;
  CallPainters painters;
};

void BM_CallWindowFrameWith25Members(benchmark::State& state) {
  Call call;
  call.frame();
  call.frame();
  std::size_t vertices = 0;
  for (auto _ : state) {
    call.frame();
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) vertices += list->VtxBuffer.Size;
    call.t.sent();
  }
  state.counters["vertices_per_frame"] =
      benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CallWindowFrameWith25Members)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
