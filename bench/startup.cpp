// Start-up and idle cost of the client: time from process start to the first
// presented frame, then resident memory and CPU time over 5 s of idling.
// Needs a display (scripts/bench.sh runs it under Xvfb).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/main.h"
#include "app/native_shell.h"
#include "temp_app_data_bench.h"

namespace {
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
// Memory this process alone holds and has written: what an idle client costs
// the machine beyond the shared libraries.
long private_dirty_kib() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string line;
  long total = 0;
  while (std::getline(rollup, line))
    if (line.rfind("Private_Dirty:", 0) == 0) total += std::stol(line.substr(14));
  return total;
}
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
double process_age_seconds() {
  // Start time of this process in clock ticks since boot, against the uptime now.
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto after = text.rfind(')');
  std::istringstream fields(text.substr(after + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) start_ticks = std::stoull(field);
  double uptime = 0;
  std::ifstream("/proc/uptime") >> uptime;
  return uptime - static_cast<double>(start_ticks) / sysconf(_SC_CLK_TCK);
}
}  // namespace

int main() {
  BenchAppData data;
  NativeOptions options = main_window_options();
  double first_frame = -1;
  int frames = 0;
  options.on_frame_presented = [&] {
    if (++frames == 1) first_frame = process_age_seconds();
  };
  std::function<void()> quit;
  std::thread timer;
  run_native_shell(options, [&](ShellContext& shell) {
    quit = shell.quit;
    auto app = create_client(shell);
    timer = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));  // let start-up settle
      int frames_before = frames;
      double cpu_before = cpu_seconds();
      std::this_thread::sleep_for(std::chrono::seconds(5));
      double idle_cpu = cpu_seconds() - cpu_before;
      std::printf("first frame after process start: %.0f ms\n", first_frame * 1000);
      std::printf("resident memory after 5 s idle: %.1f MiB\n", resident_kib() / 1024.0);
      std::printf("private dirty memory after 5 s idle: %.1f MiB\n", private_dirty_kib() / 1024.0);
      std::printf("CPU time during 5 s idle: %.0f ms (%.2f %% of one core), frames drawn: %d\n", idle_cpu * 1000,
                  idle_cpu / 5 * 100, frames - frames_before);
      quit();
    });
    return app;
  });
  timer.join();
  return 0;
}
