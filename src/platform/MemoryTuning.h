#pragma once

namespace corvadine
{
// Tunes the C library's allocator for steady frames rather than for the
// least memory kept (glibc; elsewhere it does nothing). Called once, before
// any thread of the application's starts.
//
// A relink that replaces a show's thousands of slices makes and later frees
// tens of thousands of small blocks, and by default that shows up as pauses:
// freed small blocks wait in "fast bins" until the next large free merges
// all of them in one go (10 ms and more on the message thread); a heap grows
// 128 KB at a time, each step a call to the kernel that stalls every other
// thread's page faults; and memory freed at the top of a heap goes back to
// the kernel, to be faulted in again at the next relink. Here small blocks
// are merged as they are freed, heaps grow and shrink in steps of megabytes,
// and large blocks come from the heaps too.
void tuneMemoryAllocator();
} // namespace corvadine
