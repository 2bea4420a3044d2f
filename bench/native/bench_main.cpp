// SPDX-License-Identifier: Apache-2.0
// orvalex-bench: the native side of the benchmarks. Each comparison runs a
// piece of the library and its floor side by side and prints their ratio.
//
//   ORVALEX_DEVICE_ROOT=HANDSET orvalex-bench [--rounds N] [benchmark flags]
//
// HANDSET is a simulated handset (scripts/make-handset.sh); the program
// works on it and on images it makes in a scratch folder of its own.
// scripts/bench.sh runs it with the Java harness.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "bench/native/benchmarks.h"
#include "bench/native/paired.h"

int main(int argc, char** argv) {
  using namespace orvalex::bench;
  initialize(argc, argv);
  const char* root = getenv("ORVALEX_DEVICE_ROOT");
  struct stat status;
  if (root == nullptr || stat((std::string(root) + "/dev/nve0").c_str(), &status) != 0) {
    fprintf(stderr, "orvalex-bench: ORVALEX_DEVICE_ROOT must name a simulated handset with dev/nve0\n");
    return 2;
  }
  const std::string handset = root;
  std::string scratch = (std::filesystem::temp_directory_path() / "orvalex-bench-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) {
    perror("orvalex-bench: mkdtemp");
    return 1;
  }

  registerLogPairs(scratch);
  registerNvPairs(handset, scratch);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printRequestCounts(handset, scratch);

  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return reporter.allRan() ? 0 : 1;
}
