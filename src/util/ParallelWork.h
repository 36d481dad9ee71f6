#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace corvadine
{
// Calls work (begin, end) for consecutive ranges that cover 0..count, on the
// calling thread and up to three threads more, and returns once all are
// done. For large batches of independent pieces (screens to read, slices to
// make) that touch nothing but their own piece: a batch smaller than
// `grain` a thread is done on the calling thread alone.
template <typename Work>
void doInParallel (size_t count, size_t grain, Work&& work)
{
    const auto cores = (size_t) std::max (1u, std::thread::hardware_concurrency());
    const auto threads = std::min ({ cores, (size_t) 4, grain > 0 ? std::max ((size_t) 1, count / grain) : (size_t) 1 });

    if (threads <= 1)
    {
        if (count > 0)
            work ((size_t) 0, count);

        return;
    }

    std::vector<std::thread> helpers;
    helpers.reserve (threads - 1);

    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back ([&work, count, threads, t] { work (count * t / threads, count * (t + 1) / threads); });

    work ((size_t) 0, count / threads);

    for (auto& helper : helpers)
        helper.join();
}
} // namespace corvadine
