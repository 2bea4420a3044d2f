#include "paired.h"

#include <stdio.h>
#include <time.h>

#include <algorithm>

namespace orvalex::bench {

namespace {

int gRounds = 15;
std::map<std::string, Target> gTargets;

double nowNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The value at fraction `at` (0..1) of sorted values, by linear interpolation.
double quantile(const std::vector<double>& sorted, double at) {
  if (sorted.empty()) return 0;
  const double position = at * static_cast<double>(sorted.size() - 1);
  const size_t below = static_cast<size_t>(position);
  const size_t above = std::min(below + 1, sorted.size() - 1);
  const double weight = position - static_cast<double>(below);
  return sorted[below] * (1 - weight) + sorted[above] * weight;
}

}  // namespace

void setRounds(int rounds) { gRounds = rounds; }

void registerPair(Pair pair) {
  gTargets[pair.name] = pair.target;
  const double roundSeconds = pair.roundSeconds;
  benchmark::RegisterBenchmark(
      pair.name.c_str(),
      [subject = pair.subject, floor = pair.floor, prepare = pair.prepare](benchmark::State& state) {
        if (prepare) prepare();
        double subjectNs = 0;
        double floorNs = 0;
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
        if (floorNs > 0) state.counters["ratio"] = subjectNs / floorNs;
      })
      ->Repetitions(gRounds)
      ->MinTime(roundSeconds)
      ->MinWarmUpTime(roundSeconds)
      ->Unit(benchmark::kMicrosecond);
}

bool RatioReporter::ReportContext(const Context& context) {
  printf("native side: %d rounds per comparison, each ratio measured side by side in one run\n", gRounds);
  printf("cpus: %d, load average: ", context.cpu_info.num_cpus);
  for (double load : context.cpu_info.load_avg) printf("%.2f ", load);
  printf("\n\n%-66s %7s  %-13s  %s\n", "subject / floor", "median", "middle half", "target");
  return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Iteration) continue;
    const std::string name = run.run_name.function_name;
    if (ratios_.find(name) == ratios_.end() && errors_.find(name) == errors_.end()) order_.push_back(name);
    if (run.error_occurred) {
      errors_[name] = run.error_message;
      continue;
    }
    const auto ratio = run.counters.find("ratio");
    if (ratio != run.counters.end()) ratios_[name].push_back(ratio->second.value);
  }
}

void RatioReporter::Finalize() {
  for (const std::string& name : order_) {
    const auto error = errors_.find(name);
    if (error != errors_.end()) {
      printf("%-66s FAILED: %s\n", name.c_str(), error->second.c_str());
      continue;
    }
    std::vector<double> sorted = ratios_[name];
    std::sort(sorted.begin(), sorted.end());
    const double median = quantile(sorted, 0.5);
    char spread[32];
    snprintf(spread, sizeof spread, "%.2f-%.2f", quantile(sorted, 0.25), quantile(sorted, 0.75));
    const Target& target = gTargets[name];
    std::string verdict;
    if (target.limit > 0) {
      char text[96];
      snprintf(text, sizeof text, "<= %.2f %s", target.limit, median <= target.limit ? "met" : "MISSED");
      verdict = text;
      if (!target.why.empty()) verdict += " (" + target.why + ")";
    } else {
      verdict = target.why;
    }
    printf("%-66s %7.2f  %-13s  %s\n", name.c_str(), median, spread, verdict.c_str());
  }
  fflush(stdout);
}

}  // namespace orvalex::bench
