// One frame of a room holding 10,000 loaded messages of mixed markup while
// the list scrolls: only the rows in view may be laid out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "app/main_layout_test_app.h"
#include "base/scoped_time_zone.h"
#include "chat/messages/message_list.h"
#include "frame_context_bench.h"

namespace {

// Twelve bodies, used in turn. The long paragraph is two adjacent literals that join into one
// entry; a comma between them would make it two.
const char* const BODIES[] = {
    "**Жирный** и *курсив* с `кодом` и упоминанием @someone_here",
    "> цитата из прошлого сообщения с __подчёркиванием__",
    "# Заголовок",
    "## Подзаголовок поменьше",
    "- пункт списка с ~~зачёркнутым~~ текстом",
    "Спойлер: ||никому не говори|| и ещё ||второй||",
    "https://example.com/a/long/link?with=query&and=more",
    "```cpp\nint main() { return 0; }\n```",
    "👍",
    "Длинный абзац текста, который переносится на несколько строк в колонке сообщения, потому что в нём много слов "
    "и ни одного перевода строки, а ещё немного **разметки** посередине и *наклонных* слов в конце.",
    "строка один\nстрока два\nстрока три",
    "ok",
};

// The result depends on `i` and `start` alone, so runs see the same list. The extras repeat at
// different steps (5, 13, 17, 50, 70) from the twelve bodies and seven authors, which mixes the
// combinations: message 65 has both reactions and a reply to message 64.
nlohmann::json make_message(int i, std::int64_t start) {
  nlohmann::json m = {{"id", 100000 + i},
                      {"rid", 10},
                      {"uid", 1 + i % 7},
                      {"at", start + i * 97},
                      {"author", "Автор " + std::to_string(i % 7)},
                      {"body", BODIES[i % (sizeof BODIES / sizeof *BODIES)]}};
  if (i % 5 == 0) m["reactions"] = nlohmann::json::array({{{"emoji", "🔥"}, {"uid", 2}}, {{"emoji", "👍"}, {"uid", 1}}});
  if (i % 13 == 0) m["reply"] = 100000 + i - 1, m["quote"] = "предыдущее сообщение";
  if (i % 50 == 0) {
    m["choices"] = nlohmann::json::array({"Да", "Нет", "Не знаю"});
    m["votes"] = nlohmann::json::array({{{"choice", 0}, {"uid", 2}}, {{"choice", 1}, {"uid", 3}}});
  }
  if (i % 70 == 0) {
    m["bot"] = 1;
    m["card"] = {{"title", "Карточка"},
                 {"description", "Описание карточки"},
                 {"fields", nlohmann::json::array({{{"name", "Поле"}, {"value", "Значение"}}})},
                 {"buttons", nlohmann::json::array({{{"label", "Да"}, {"id", "yes"}}, {{"label", "Нет"}, {"id", 0}}})}};
  }
  if (i % 17 == 0) m["edited"] = 1;
  return m;
}

struct Room {
  explicit Room(int count = 10000) {
    AppState& app = *t.app;
    app.own_uid = 1;
    app.current_space = 1;
    app.current_room = 10;
    app.is_online = true;
    app.server_state = {{"rooms", nlohmann::json::array({{{"id", 10}, {"name", "general"}}})},
                        {"people", nlohmann::json::array()}};
    app.model.rebuild(app.server_state);
    // Messages lie 97 s apart and the last is 97 s old. 10,000 of them span 970,000 s, about
    // eleven days, so the list crosses several dates.
    const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr)) - std::int64_t{count} * 97;
    for (int i = 0; i < count; ++i) app.room_messages.push_back(make_message(i, start));
    view.width = 900.0f;
    view.title = "general";
    view.room = app.server_state["rooms"][0];
  }

  // One frame with the list scrolled to `scroll`; returns the list's scroll range.
  float frame(float scroll) {
    ui.begin("room");
    // Applies to the next window begun, so it must stay directly before BeginChild.
    ImGui::SetNextWindowScroll(ImVec2(0, scroll));
    ImGui::BeginChild("messages", ImVec2(view.width, 760));
    draw_message_list(*t.app, view);
    // Must be read before EndChild, while the list is still the current window. ImGui works the
    // range out in BeginChild from the content size of the frame before, so the value lags one
    // frame behind what was just drawn.
    const float range = ImGui::GetScrollMaxY();
    ImGui::EndChild();
    ui.end();
    return range;
  }

  // Declared first, so the time zone is set before the app and the list exist and is restored
  // after they are gone.
  ScopedTimeZone berlin{"Europe/Berlin"};
  ScreenTestApp t;
  BenchContext ui;
  MessageListView view;
};

void BM_MessageListFrameWhileScrolling(benchmark::State& state) {
  Room room;
  float range = room.frame(0);
  // Drawn twice because the first frame has no earlier content size to give a range; the second
  // one does.
  range = room.frame(0);
  float scroll = 0;
  std::size_t vertices = 0;
  for (auto _ : state) {
    // About a wheel notch a frame, starting over at the end.
    scroll += 120.0f;
    if (scroll > range) scroll = 0;
    range = room.frame(scroll);
    // The draw data stays valid after the frame has ended, until the next one begins. The sum is
    // divided by the number of iterations below.
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) vertices += list->VtxBuffer.Size;
  }
  state.counters["vertices_per_frame"] =
      benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kAvgIterations);
  state.counters["messages"] = static_cast<double>(room.t.app->room_messages.size());
}
BENCHMARK(BM_MessageListFrameWhileScrolling)->Unit(benchmark::kMillisecond);

// The first two frames find the range and the third moves to the middle, all untimed, so the timed
// frames repeat a position that has already been drawn.
void BM_MessageListFrameAtRest(benchmark::State& state) {
  Room room;
  room.frame(0);
  const float range = room.frame(0);
  room.frame(range * 0.5f);
  for (auto _ : state) room.frame(range * 0.5f);
}
BENCHMARK(BM_MessageListFrameAtRest)->Unit(benchmark::kMillisecond);

// The frame after a new message arrived at the end of the 1,000, 10,000 or 100,000.
void BM_MessageListFrameAfterANewMessage(benchmark::State& state) {
  Room room(static_cast<int>(state.range(0)));
  room.frame(0);
  float range = room.frame(0);
  AppState& app = *room.t.app;
  int next = 10000;
  const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr)) - 10000 * 97;
  for (auto _ : state) {
    // Making the message is timed together with the frame.
    app.room_messages.push_back(make_message(next++, start));
    // Scrolls to the range read in the frame before, which keeps the view at the end of the list,
    // where the new rows are added.
    range = room.frame(range);
  }
}
BENCHMARK(BM_MessageListFrameAfterANewMessage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The frame after the whole list changed (another room of as many opened).
void BM_MessageListFrameAfterTheListChanged(benchmark::State& state) {
  Room room(static_cast<int>(state.range(0)));
  room.frame(0);
  AppState& app = *room.t.app;
  for (auto _ : state) {
    state.PauseTiming();
    // The swap changes both ends but leaves the count as it was, so the change cannot be noticed
    // from the size alone. The next iteration swaps them back, so the list alternates between two
    // orders.
    std::swap(app.room_messages.front(), app.room_messages.back());
    state.ResumeTiming();
    room.frame(0);
  }
}
BENCHMARK(BM_MessageListFrameAfterTheListChanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Wheel steps over a short room whose messages include one word of 100,000
// characters: that message stays in view, so its layout must not be made
// again in every frame.
void BM_MessageListWheelOverAVeryLongWord(benchmark::State& state) {
  Room room;
  AppState& app = *room.t.app;
  const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr)) - 100 * 97;
  app.room_messages.clear();
  for (int i = 0; i < 12; ++i) app.room_messages.push_back(make_message(i, start));
  // Replaces the link, the seventh of the twelve bodies. The word has no space to break at, so
  // wrapping it has to split it between characters.
  app.room_messages[6]["body"] = std::string(100000, 'w');
  room.frame(0);
  const float range = room.frame(0);
  float scroll = 0;
  for (auto _ : state) {
    scroll += 120.0f;
    // Starts again from the top once a 120-pixel step passes the end; with a range of 300 the
    // positions would run 120, 240, 0, 120.
    if (scroll > range) scroll = 0;
    room.frame(scroll);
  }
}
BENCHMARK(BM_MessageListWheelOverAVeryLongWord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
