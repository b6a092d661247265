// Eight threads at once through one driver, for the tests that look for races
// on a shared cache: each thread has its own random sequence (seeds 100-107).
#pragma once
#include <atomic>
#include <random>
#include <thread>
#include <vector>

// Each thread takes `rounds` turns of check(rng, turn), which returns how many
// of its answers were wrong; the wrong answers of all of them.
template <class Check>
int wrong_on_eight_threads(int rounds, Check check) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            std::mt19937_64 rng(100 + t);
            for (int n = 0; n < rounds; ++n)
                if (int w = check(rng, n)) wrong += w;
        });
    for (std::thread& t : threads) t.join();
    return wrong.load();
}
