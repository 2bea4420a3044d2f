// SPDX-License-Identifier: Apache-2.0
// Side-by-side measurement: a subject and its floor run in the same
// iterations, in alternating order, and each round reports the ratio of
// their times. The reporter prints, per comparison, the median ratio of
// the rounds and the middle half of them; never a bare time.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvalex::bench {

// A ratio at or below `limit` meets the target; no limit, no target.
struct Target {
  // A constructor, not an aggregate: GCC 12 at -O3 finds the aggregate's
  // string "maybe uninitialized" (falsely) where a pair is registered.
  Target(double limit = 0, std::string why = {}) : limit(limit), why(std::move(why)) {}
  double limit;
  std::string why;  // what the target stands for, printed with it
};

// One comparison: `prepare` runs before each round (it may be empty);
// `subject` and `floor` return false when their work failed, which ends the
// comparison with an error.
struct Pair {
  std::string name;
  Target target;
  std::function<bool()> subject;
  std::function<bool()> floor;
  std::function<void()> prepare;
  double roundSeconds = 0.05;  // at least this long per round
  // A point of a growth series (registerGrowth): the series, and the size
  // of the subject's work at this point.
  std::string series{};
  double size = 0;
};

void registerPair(Pair pair);

// A row of how the subject's time grows along `series` from the point of
// size `from` to the one of size `to`: the exponent k of time ~ size^k,
// from the medians of the subject's own time per call at both points. It
// meets its target when k is at most the floor's own exponent plus
// `target.limit`.
void registerGrowth(const std::string& series, double from, double to, Target target);

struct Growth {
  std::string series{};
  double from;
  double to;
  Target target;
};

// Prints the comparisons as a table of ratios.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // Whether every comparison ran without an error.
  bool allRan() const { return errors_.empty(); }

 private:
  void printGrowth(const Growth& growth);

  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> ratios_;
  std::map<std::string, std::vector<double>> subjectNs_;
  std::map<std::string, std::vector<double>> floorNs_;
  std::map<std::string, std::string> errors_;
};

// Takes `--rounds N` (the rounds of every comparison) out of the command
// line, then hands the rest to Google Benchmark.
void initialize(int& argc, char** argv);

// What the table's first line calls this side ("native side" unless set).
void setSideName(const std::string& name);

// The table's lines, laid out the same on every side: its header (the
// columns' names, the last one the target), a row of a name, its figure,
// the spread column and the verdict, and a row that could not be measured.
void printTableHeader(const char* subject, const char* figure, const char* spread);
void printRow(const std::string& name, double figure, const std::string& spread, const std::string& verdict);
void printFailedRow(const std::string& name, const std::string& why);

}  // namespace orvalex::bench
