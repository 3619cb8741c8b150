#pragma once

namespace ad::sys {

// Bounds the number of heaps the C library's allocator keeps for threads.
// By default every worker thread (the ledger's read-ahead, a grid's read
// beside it) gets a heap of its own, and each keeps what its thread freed:
// a second ledger run in one session started 70-190 MB above the first. Two
// heaps keep the threads apart from the interface's without that growth.
// Call first thing in main, before any thread starts.
void boundHeapArenas();

} // namespace ad::sys
