// SPDX-License-Identifier: Apache-2.0
//
// The handset's getprop, as its shell runs it: `getprop NAME [DEFAULT]`
// prints the property's value (or DEFAULT, or an empty line), `getprop`
// alone every property as "[NAME]: [VALUE]" in name order. The values are
// the platform's property_get answers (the host build's reads the
// handset's system/build.prop).
#include <cutils/properties.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <set>
#include <string>

namespace {

constexpr char kBuildProp[] = "/system/build.prop";
constexpr size_t kLineMax = 1024;

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

std::string trimmed(std::string text) {
  const char* blanks = " \t\r\n";
  const size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// The names the property file sets; property_get decides their values.
std::set<std::string> propertyNames() {
  std::set<std::string> names;
  std::unique_ptr<FILE, FileCloser> file(fopen(kBuildProp, "re"));
  if (file == nullptr) return names;
  char line[kLineMax];
  while (fgets(line, sizeof line, file.get()) != nullptr) {
    const std::string text = trimmed(line);
    const size_t equals = text.find('=');
    if (text.empty() || text[0] == '#' || equals == std::string::npos) continue;
    const std::string name = trimmed(text.substr(0, equals));
    if (!name.empty()) names.insert(name);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  char value[PROPERTY_VALUE_MAX];
  if (argc >= 2) {
    property_get(argv[1], value, argc >= 3 ? argv[2] : "");
    printf("%s\n", value);
    return 0;
  }
  for (const std::string& name : propertyNames()) {
    if (property_get(name.c_str(), value, nullptr) > 0) printf("[%s]: [%s]\n", name.c_str(), value);
  }
  return 0;
}
