// SPDX-License-Identifier: Apache-2.0
#include "bench/native/paired.h"

#include <math.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

namespace orvalex::bench {

namespace {

int gRounds = 15;
std::string gSideName = "native side";
std::map<std::string, Target> gTargets;

struct SeriesPoint {
  std::string series;
  double size;
};
std::map<std::string, SeriesPoint> gPoints;  // by pair name

std::vector<Growth> gGrowths;

std::string verdictOf(const Target& target, double figure) {
  if (target.limit <= 0) return target.why;
  char text[96];
  // The unrounded figure is judged: 1.504 against a limit of 1.5 shows as 1.50 in the table and is
  // MISSED.
  snprintf(text, sizeof text, "<= %.2f %s", target.limit, figure <= target.limit ? "met" : "MISSED");
  return target.why.empty() ? std::string(text) : std::string(text) + " (" + target.why + ")";
}

double nowNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The value at fraction `at` (0..1) of sorted values, by linear interpolation.
double quantile(const std::vector<double>& sorted, double at) {
  // `size() - 1` would wrap round on an empty vector; printGrowth takes the 0 as a point that did
  // not run.
  if (sorted.empty()) return 0;
  // With 15 values, 0.25 gives position 3.5, halfway between the fourth and the fifth, and 0.5
  // gives the eighth itself. `above` is clamped for a fraction of 1.
  const double position = at * static_cast<double>(sorted.size() - 1);
  const size_t below = static_cast<size_t>(position);
  const size_t above = std::min(below + 1, sorted.size() - 1);
  const double weight = position - static_cast<double>(below);
  return sorted[below] * (1 - weight) + sorted[above] * weight;
}

}  // namespace

void initialize(int& argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "--rounds") == 0) {
      gRounds = atoi(argv[i + 1]);
      // Moves the null pointer at argv[argc] down too, so the shortened list still ends with one.
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  }
  benchmark::Initialize(&argc, argv);
}

void printTableHeader(const char* subject, const char* figure, const char* spread) {
  printf("%-72s %7s  %-13s  %s\n", subject, figure, spread, "target");
}

void printRow(const std::string& name, double figure, const std::string& spread, const std::string& verdict) {
  printf("%-72s %7.2f  %-13s  %s\n", name.c_str(), figure, spread.c_str(), verdict.c_str());
}

void printFailedRow(const std::string& name, const std::string& why) {
  printf("%-72s FAILED: %s\n", name.c_str(), why.c_str());
}

void setSideName(const std::string& name) { gSideName = name; }

void registerGrowth(const std::string& series, double from, double to, Target target) {
  gGrowths.push_back({series, from, to, std::move(target)});
}

void registerPair(Pair pair) {
  gTargets[pair.name] = pair.target;
  if (!pair.series.empty()) gPoints[pair.name] = {pair.series, pair.size};
  const double roundSeconds = pair.roundSeconds;
  benchmark::RegisterBenchmark(
      pair.name.c_str(),
      [subject = pair.subject, floor = pair.floor, prepare = pair.prepare](benchmark::State& state) {
        // Outside the timed part. Google Benchmark also calls this function while it looks for an
        // iteration count, so `prepare` can run more often than there are rounds.
        if (prepare) prepare();
        double subjectNs = 0;
        double floorNs = 0;
        // Taking turns at going first spreads what one side leaves behind for the other, such as
        // warm caches, over both.
        bool subjectFirst = true;
        for (auto _ : state) {
          const double start = nowNs();
          const bool firstRan = subjectFirst ? subject() : floor();
          const double middle = nowNs();
          const bool secondRan = subjectFirst ? floor() : subject();
          const double end = nowNs();
          if (!firstRan || !secondRan) {
            state.SkipWithError("a side of the comparison failed");
            break;
          }
          subjectNs += subjectFirst ? middle - start : end - middle;
          floorNs += subjectFirst ? end - middle : middle - start;
          subjectFirst = !subjectFirst;
        }
        // A ratio of sums, so longer iterations weigh more: subject times 30 and 10 over floor
        // times 20 and 5 give 40 / 25 = 1.6, not the 1.75 that averaging 1.5 and 2 would.
        if (floorNs > 0) state.counters["ratio"] = subjectNs / floorNs;
        if (state.iterations() > 0) {
          state.counters["subject_ns"] = subjectNs / static_cast<double>(state.iterations());
          state.counters["floor_ns"] = floorNs / static_cast<double>(state.iterations());
        }
      })
      ->Repetitions(gRounds)
      ->MinTime(roundSeconds)
      ->MinWarmUpTime(roundSeconds)
      ->Unit(benchmark::kMicrosecond);
}

bool RatioReporter::ReportContext(const Context& context) {
  printf("%s: %d rounds per comparison, each ratio measured side by side in one run\n", gSideName.c_str(), gRounds);
  // The processors this process may run on, not the machine's.
  cpu_set_t allowed;
  const int usable = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : context.cpu_info.num_cpus;
  printf("processors: %d of %d, load average:", usable, context.cpu_info.num_cpus);
  for (double load : context.cpu_info.load_avg) printf(" %.2f", load);
  printf("\n\n");
  printTableHeader("subject / floor", "median", "middle half");
  return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Repetitions also bring aggregate runs (mean, median, deviation), which would mix into the
    // rounds' values.
    if (run.run_type != Run::RT_Iteration) continue;
    // The name as registered; the full run name carries suffixes such as the repeat count and
    // would not match the tables' keys.
    const std::string name = run.run_name.function_name;
    if (ratios_.find(name) == ratios_.end() && errors_.find(name) == errors_.end()) order_.push_back(name);
    if (run.error_occurred) {
      // One failed round fails the whole comparison, since Finalize looks at the errors before the
      // ratios.
      errors_[name] = run.error_message;
      continue;
    }
    const auto ratio = run.counters.find("ratio");
    if (ratio != run.counters.end()) ratios_[name].push_back(ratio->second.value);
    const auto subject = run.counters.find("subject_ns");
    if (subject != run.counters.end()) subjectNs_[name].push_back(subject->second.value);
    const auto floor = run.counters.find("floor_ns");
    if (floor != run.counters.end()) floorNs_[name].push_back(floor->second.value);
  }
}

void RatioReporter::printGrowth(const Growth& growth) {
  // The medians of the subject's and the floor's time per call at the
  // point of that size.
  const auto mediansAt = [&](double size) {
    for (const auto& [name, point] : gPoints) {
      if (point.series != growth.series || point.size != size) continue;
      const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return quantile(values, 0.5);
      };
      return std::pair<double, double>(median(subjectNs_[name]), median(floorNs_[name]));
    }
    return std::pair<double, double>(0, 0);
  };
  const auto [subjectFrom, floorFrom] = mediansAt(growth.from);
  const auto [subjectTo, floorTo] = mediansAt(growth.to);
  char name[128];
  snprintf(name, sizeof name, "%s, %.0f to %.0f: growth exponent", growth.series.c_str(), growth.from, growth.to);
  if (subjectFrom <= 0 || subjectTo <= 0 || floorFrom <= 0 || floorTo <= 0) {
    printFailedRow(name, "a point of the series did not run");
    return;
  }
  const double span = log(growth.to / growth.from);
  const double exponent = log(subjectTo / subjectFrom) / span;
  const double floorExponent = log(floorTo / floorFrom) / span;
  // Linear: the subject grows no faster than its floor, a plain linear pass
  // over the same data (which caches make grow a little faster than 1).
  char why[96];
  snprintf(why, sizeof why, "%s: the floor's own %.2f, + %.2f", growth.target.why.c_str(), floorExponent,
           growth.target.limit);
  printRow(name, exponent, "", verdictOf(Target(floorExponent + growth.target.limit, why), exponent));
}

void RatioReporter::Finalize() {
  for (const std::string& name : order_) {
    const auto error = errors_.find(name);
    if (error != errors_.end()) {
      printFailedRow(name, error->second);
      continue;
    }
    std::vector<double> sorted = ratios_[name];
    std::sort(sorted.begin(), sorted.end());
    const double median = quantile(sorted, 0.5);
    char spread[32];
    snprintf(spread, sizeof spread, "%.2f-%.2f", quantile(sorted, 0.25), quantile(sorted, 0.75));
    const std::string verdict = verdictOf(gTargets[name], median);
    printRow(name, median, spread, verdict);
  }
  for (const Growth& growth : gGrowths) printGrowth(growth);
  fflush(stdout);
}

}  // namespace orvalex::bench
