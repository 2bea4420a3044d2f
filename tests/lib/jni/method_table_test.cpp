// SPDX-License-Identifier: Apache-2.0
// The native method table against the menu class's own declarations, read
// from its source: one row per declared native, in declaration order, with
// the JNI signature of the declaration.

#include "jni/method_table.h"

#include <gtest/gtest.h>
#include <jni.h>
#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orvalex {
namespace {

// The menu class's source: named by the build, or else beside the test
// program, where the handset test's data files land.
std::string menuClassSource() {
#ifdef ORVALEX_MENU_CLASS_SOURCE
  return ORVALEX_MENU_CLASS_SOURCE;
#else
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string(".");
  folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
  return folder + "/java/src/com/android/velmor/orvalex/Orvalex.java";
#endif
}

struct Declaration {
  std::string name;
  std::string signature;
};

// The JNI descriptor of a Java type of the menu's natives; empty for any
// other type.
std::string descriptor(const std::string& javaType) {
  static const std::map<std::string, std::string> kDescriptors = {
      {"int", "I"}, {"boolean", "Z"}, {"void", "V"}, {"String", "Ljava/lang/String;"}, {"byte[]", "[B"},
  };
  const auto found = kDescriptors.find(javaType);
  return found != kDescriptors.end() ? found->second : "";
}

// The native declarations of the source, in order, with their signatures.
std::vector<Declaration> nativeDeclarations(const std::string& source) {
  static const std::regex kNative(R"(\bnative\s+([\w\[\]]+)\s+(\w+)\s*\(([^)]*)\)\s*;)");
  static const std::regex kParameter(R"(\s*([\w\[\]]+)\s+\w+\s*)");
  std::vector<Declaration> found;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), kNative); it != std::sregex_iterator();
       ++it) {
    const std::smatch& native = *it;
    std::string signature = "(";
    std::stringstream parameters(native[3].str());
    for (std::string parameter; std::getline(parameters, parameter, ',');) {
      std::smatch typed;
      if (!std::regex_match(parameter, typed, kParameter)) {
        ADD_FAILURE() << native[2] << ": parameter '" << parameter << "'";
        continue;
      }
      const std::string code = descriptor(typed[1].str());
      EXPECT_FALSE(code.empty()) << native[2] << ": no descriptor for " << typed[1];
      signature += code;
    }
    const std::string result = descriptor(native[1].str());
    EXPECT_FALSE(result.empty()) << native[2] << ": no descriptor for " << native[1];
    found.push_back({native[2].str(), signature + ")" + result});
  }
  return found;
}

TEST(MethodTable, HoldsTheMenuClassDeclarationsInOrder) {
  std::ifstream file(menuClassSource());
  ASSERT_TRUE(file.is_open()) << menuClassSource();
  std::stringstream source;
  source << file.rdbuf();
  const std::vector<Declaration> declared = nativeDeclarations(source.str());

  ASSERT_EQ(static_cast<size_t>(kNativeMethodCount), declared.size()) << "natives the menu class declares";
  for (jint row = 0; row < kNativeMethodCount; ++row) {
    const JNINativeMethod& method = kNativeMethods[row];
    EXPECT_EQ(declared[static_cast<size_t>(row)].name, method.name) << "row " << row;
    EXPECT_EQ(declared[static_cast<size_t>(row)].signature, method.signature) << method.name;
    EXPECT_NE(nullptr, method.fnPtr) << method.name;
  }
}

}  // namespace
}  // namespace orvalex
