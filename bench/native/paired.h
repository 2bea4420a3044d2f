// Side-by-side measurement: a subject and its floor run in the same
// iterations, in alternating order, and each round reports the ratio of
// their times. The reporter prints, per comparison, the median ratio of
// the rounds and the middle half of them; never a bare time.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvalex::bench {

// A ratio at or below `limit` meets the target; no limit, no target.
struct Target {
  double limit = 0;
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
};

void registerPair(Pair pair);

// Prints the comparisons as a table of ratios.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // Whether every comparison ran without an error.
  bool allRan() const { return errors_.empty(); }

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> ratios_;
  std::map<std::string, std::string> errors_;
};

// The rounds of every comparison (--rounds N on the command line).
void setRounds(int rounds);

}  // namespace orvalex::bench
