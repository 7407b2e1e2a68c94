// Runs fn (i) for every i in [0, n) on up to threads threads (the calling
// thread is one of them). Items are handed out one at a time in increasing
// order, so a slow item does not hold up the others; fn must not depend on
// the order in which items finish.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

template <class Fn>
void ParallelFor(std::size_t n, unsigned threads, Fn&& fn)
{
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;)
            fn(i);
    };
    const std::size_t helpers = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, n > 0 ? n - 1 : 0);
    std::vector<std::jthread> pool;
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t)
        pool.emplace_back(work);
    work();
}

/// The number of threads to use when none is asked for: the machine's cores.
inline unsigned DefaultThreadCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}
