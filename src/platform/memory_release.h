// How the process gives memory back to the system. Start-up builds large
// buffers (the font atlas, decoded pictures) that are freed once the first
// frame is up; the allocator's own thresholds would keep them mapped.
#pragma once

// Call once at start, before the large start-up buffers exist: blocks of 256
// KiB and more are mapped on their own and unmapped when freed, and free
// memory at the top of the heap above 1 MiB goes back to the system.
void tune_allocator_for_release();

// Hands every free page of every allocator arena back to the system.
void release_free_memory();
