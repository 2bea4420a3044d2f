// SPDX-License-Identifier: Apache-2.0
// System properties as a handset reads them: from memory. The simulated
// handset's system/build.prop is read once, at the first look-up; every
// property_get after it is a look-up in that table, with no system call,
// as the handset's property service maps its area once per process.

#include <cutils/properties.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace {

// Looked up by the key's text, with no string made per look-up.
using Table = std::map<std::string, std::string, std::less<>>;

const Table& properties() {
  static const Table table = [] {
    Table read;
    const char* root = getenv("ORVALEX_DEVICE_ROOT");
    std::ifstream file(std::string(root != nullptr ? root : "") + "/system/build.prop");
    for (std::string line; std::getline(file, line);) {
      const size_t equals = line.find('=');
      if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
      read[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return read;
  }();
  return table;
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
  const auto& table = properties();
  const auto found = key != nullptr ? table.find(std::string_view(key)) : table.end();
  const char* text = found != table.end() && !found->second.empty() ? found->second.c_str() : default_value;
  if (text == nullptr) text = "";
  const size_t length = strnlen(text, PROPERTY_VALUE_MAX - 1);
  memcpy(value, text, length);
  value[length] = '\0';
  return static_cast<int>(length);
}
