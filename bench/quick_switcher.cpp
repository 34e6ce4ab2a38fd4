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

static void BM_SwitcherFilterPerKeystroke(benchmark::State& st) {
  static const nlohmann::json state = large_state();
  nlohmann::json settings = {{"favorites", {{"7-5", true}, {"7-500", true}}}};
  const char* queries[] = {"", "г", "ге", "gen", "#general-1", "@user1", "кан", "канал-19"};
  // The dialog keeps the candidates while the state does not change; each
  // keystroke filters and orders them.
  const auto candidates = switcher_candidates(state, 7);
  std::size_t i = 0, matched = 0;
  for (auto _ : st) {
    auto entries = filter_switcher_candidates(candidates, settings, switcher_query(queries[i++ % 8]), false);
    matched += entries.size();
    benchmark::DoNotOptimize(entries.data());
  }
  st.counters["entries"] = benchmark::Counter(static_cast<double>(matched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SwitcherFilterPerKeystroke)->Unit(benchmark::kMillisecond);

// Rebuilding the candidates, once per change of the server state while the switcher is open.
static void BM_SwitcherCandidatesAfterAStateChange(benchmark::State& st) {
  static const nlohmann::json state = large_state();
  for (auto _ : st) benchmark::DoNotOptimize(switcher_candidates(state, 7).data());
}
BENCHMARK(BM_SwitcherCandidatesAfterAStateChange)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
