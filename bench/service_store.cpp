// Posting one message into a room that already holds 100,000 messages, as
// the service keeps it: the model's change and the store's write of it in
// one transaction. (The earlier single-file store rewrote the whole
// community per post: about 1.2 s a post on the same machine.)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "service_model.h"
#include "service_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int ROOM = 10;
constexpr int HELD = 100'000;

void PostIntoAFullRoom(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("kestrune-bench-store-" + std::to_string(getpid()));
  fs::remove_all(dir);
  {
    ServiceModel model;
    load_demo_community(model);
    const std::int64_t uid = model.users.front().id;
    for (int i = 0; i < HELD; ++i) model.add_message(ROOM, uid, "сообщение номер " + std::to_string(i));
    ServiceStore store;
    std::string error;
    if (!store.open(dir, error) || !store.save(&model, {})) state.SkipWithError("the store could not be written");
    std::int64_t n = 0;
    for (auto _ : state) {
      model.add_message(ROOM, uid, "ещё одно " + std::to_string(n++));
      if (!store.save(&model, {})) state.SkipWithError("the store could not be written");
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(PostIntoAFullRoom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
