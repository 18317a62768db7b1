// A pair measured in one run: our code and its baseline timed back to back
// once per iteration, in alternating order. A change in the machine's load
// moves both sides of an iteration alike, so the median of the iterations'
// ratios (the counter vs_<baseline>) holds steady where the two benchmarks'
// own times, taken seconds apart, do not. Both sides run once untimed
// first; the first run of ours, which pays for cold caches and the first
// touch of its memory, is reported apart (first_ms), as are the page
// faults and system time of a timed run (faults, sys_ms).
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace qm::bench {

template <class F>
double timeMs(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Usage {
  double faults = 0, sysMs = 0;
  static Usage now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {static_cast<double>(u.ru_minflt), u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3};
  }
};

// Runs the benchmark's loop over the pair; `ours` is what the benchmark
// times, `baseline` runs outside its timing, and so does `setup`, right
// before each run of ours.
template <class Ours, class Baseline, class Setup = void (*)()>
void runPair(
    benchmark::State& state, const std::string& baselineName, Ours&& ours, Baseline&& baseline,
    Setup&& setup = [] {}) {
  baseline();
  setup();
  const double first = timeMs(ours);
  std::vector<double> ratios, oursMs, baseMs, faults, sysMs;
  for (auto _ : state) {
    const bool baselineFirst = ratios.size() % 2 == 0;
    double base = 0;
    state.PauseTiming();
    if (baselineFirst) base = timeMs(baseline);
    setup();
    const Usage before = Usage::now();
    state.ResumeTiming();
    const double mine = timeMs(ours);
    state.PauseTiming();
    const Usage after = Usage::now();
    if (!baselineFirst) base = timeMs(baseline);
    state.ResumeTiming();
    ratios.push_back(mine / base);
    oursMs.push_back(mine);
    baseMs.push_back(base);
    faults.push_back(after.faults - before.faults);
    sysMs.push_back(after.sysMs - before.sysMs);
  }
  state.counters["vs_" + baselineName] = median(ratios);
  state.counters["ms"] = median(oursMs);
  state.counters[baselineName + "_ms"] = median(baseMs);
  state.counters["first_ms"] = first;
  state.counters["faults"] = median(faults);
  state.counters["sys_ms"] = median(sysMs);
}

}  // namespace qm::bench
