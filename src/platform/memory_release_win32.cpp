// The Windows heap gives large blocks back by itself (they are mapped on
// their own); compacting the process heap returns what is left free.
#include "platform/memory_release.h"

#include <windows.h>

void tune_allocator_for_release() {}

void release_free_memory() { HeapCompact(GetProcessHeap(), 0); }
