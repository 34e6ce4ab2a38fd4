#include "platform/memory_release.h"

#include <malloc.h>

namespace {
// Fixed values also stop glibc raising its thresholds after the first large
// free, which is what kept the freed atlas copy resident.
constexpr int MMAP_THRESHOLD_BYTES = 256 * 1024;
constexpr int TRIM_THRESHOLD_BYTES = 1024 * 1024;
}  // namespace

void tune_allocator_for_release() {
  mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD_BYTES);
  mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD_BYTES);
}

void release_free_memory() { malloc_trim(0); }
