#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace benchsupport {

// A measurement and its baseline taken in alternating order (A B, B A, A B, ...), so that both
// meet the same machine: other programs' load, the processor's clock and the disk's write-back
// change from minute to minute, and a baseline measured minutes after its measurement (as when
// each runs all its repetitions in turn) carries a different share of them.
struct PairSamples {
    std::vector<double> measured, baseline;
};

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs `rounds` rounds of both; each returns the figure it measured (seconds, bytes, ...).
inline PairSamples alternate(int rounds, const std::function<double()>& measured,
                             const std::function<double()>& baseline) {
    PairSamples samples;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            samples.measured.push_back(measured());
            samples.baseline.push_back(baseline());
        } else {
            samples.baseline.push_back(baseline());
            samples.measured.push_back(measured());
        }
    }
    return samples;
}

// Seconds that `work` took.
inline double secondsOf(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The load average the figures were taken at ("1.02 0.87 0.66").
inline std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace benchsupport
