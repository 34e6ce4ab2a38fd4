// Quick-switcher filtering over a large account: 20,000 rooms and
// conversations, one rebuild of the entry list per keystroke.
#include <benchmark/benchmark.h>

#include <string>

#include "chat/search/quick_switcher_entries.h"

namespace {
nlohmann::json large_state() {
  nlohmann::json state = {
      {"spaces", nlohmann::json::array()}, {"rooms", nlohmann::json::array()}, {"people", nlohmann::json::array()}};
  for (int s = 1; s <= 200; ++s)
    state["spaces"].push_back({{"id", s}, {"name", "Сервер " + std::to_string(s)}, {"other", 0}});
  for (int p = 1; p <= 2000; ++p) {
    state["people"].push_back(
        {{"id", 100000 + p}, {"name", "Человек " + std::to_string(p)}, {"login", "user" + std::to_string(p)}});
    state["spaces"].push_back({{"id", 1000 + p}, {"name", ""}, {"other", 100000 + p}});
  }
  for (int r = 0; r < 20000; ++r) {
    bool dm = r % 10 == 0;
    int gid = dm ? 1000 + (r / 10) % 2000 + 1 : 1 + r % 200;
    state["rooms"].push_back({{"id", r + 1},
                              {"gid", gid},
                              {"name", (r % 3 ? "канал-" : "general-") + std::to_string(r)},
                              {"latest", r % 7},
                              {"seen", r % 5},
                              {"voice", r % 11 == 0 ? 1 : 0}});
  }
  return state;
}
}  // namespace

// The model as the dispatcher builds it from that state.
const StateModel& large_model() {
  static const StateModel model = [] {
    StateModel built;
    built.rebuild(large_state());
    return built;
  }();
  return model;
}

static void BM_SwitcherFilterPerKeystroke(benchmark::State& st) {
  const StateModel& model = large_model();
  nlohmann::json settings = {{"favorites", {{"7-5", true}, {"7-500", true}}}};
  const char* queries[] = {"", "г", "ге", "gen", "#general-1", "@user1", "кан", "канал-19"};
  // The model keeps the rooms' titles while the state does not change; each
  // keystroke filters and orders them.
  const ModelIdSet favourites = favourite_rooms(settings, 7);
  model.room_titles();
  std::size_t i = 0, matched = 0;
  for (auto _ : st) {
    auto picks = filter_switcher_rooms(model, favourites, switcher_query(queries[i++ % 8]), false);
    matched += picks.size();
    benchmark::DoNotOptimize(picks.data());
  }
  st.counters["entries"] = benchmark::Counter(static_cast<double>(matched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SwitcherFilterPerKeystroke)->Unit(benchmark::kMillisecond);

// After a new message (a room's newest id moves) the next keystroke's list
// needs nothing rebuilt: the titles stay, the read marks are read live.
static void BM_SwitcherListAfterANewMessage(benchmark::State& st) {
  StateModel model = large_model();
  const ModelIdSet favourites;
  model.room_titles();
  std::int64_t latest = 100;
  for (auto _ : st) {
    model.set_room_latest(1 + latest % 20000, latest);
    ++latest;
    benchmark::DoNotOptimize(filter_switcher_rooms(model, favourites, "", false).data());
  }
}
BENCHMARK(BM_SwitcherListAfterANewMessage)->Unit(benchmark::kMillisecond);

// A new state: the model is rebuilt by the dispatcher (not counted here) and
// the titles are made again on the switcher's first frame after it.
static void BM_SwitcherTitlesAfterAStateChange(benchmark::State& st) {
  const nlohmann::json state = large_state();
  StateModel model;
  for (auto _ : st) {
    st.PauseTiming();
    model.rebuild(state);
    st.ResumeTiming();
    benchmark::DoNotOptimize(model.room_titles().data());
  }
}
BENCHMARK(BM_SwitcherTitlesAfterAStateChange)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
