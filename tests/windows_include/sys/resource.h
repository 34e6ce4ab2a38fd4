// getrusage's peak memory for the Windows cross build of the tests: the
// process's peak working set.
#pragma once

#include <windows.h>
#include <psapi.h>

#define RUSAGE_SELF 0

struct rusage {
  long ru_maxrss;  // KiB
};

inline int getrusage(int, struct rusage* usage) {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  usage->ru_maxrss = static_cast<long>(counters.PeakWorkingSetSize / 1024);
  return 0;
}
