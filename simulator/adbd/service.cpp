// SPDX-License-Identifier: Apache-2.0
#include "simulator/adbd/service.h"

namespace orvalex::adbd {

namespace {

constexpr std::string_view kShell = "shell";
constexpr std::string_view kExec = "exec:";
constexpr std::string_view kSync = "sync:";
constexpr std::string_view kTermOption = "TERM=";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

Service parseService(std::string_view name, bool shellProtocol) {
  Service service;
  if (name == kSync) {
    service.kind = Service::Kind::kSync;
    return service;
  }
  if (startsWith(name, kExec)) {
    service.kind = Service::Kind::kExec;
    service.command = std::string(name.substr(kExec.size()));
    return service;
  }
  if (!startsWith(name, kShell)) return service;
  std::string_view rest = name.substr(kShell.size());
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos || (colon > 0 && rest[0] != ',')) return service;
  std::string_view options = rest.substr(0, colon);
  service.command = std::string(rest.substr(colon + 1));
  // Without options (the legacy form) a command runs raw, a bare shell on
  // a terminal; the options may say otherwise.
  service.pty = service.command.empty();
  while (!options.empty()) {
    options.remove_prefix(1);  // the comma
    const size_t end = options.find(',');
    const std::string_view option = options.substr(0, end);
    options = end == std::string_view::npos ? std::string_view() : options.substr(end);
    if (option == "v2") {
      if (!shellProtocol) return Service{};
      service.shellProtocol = true;
    } else if (option == "raw") {
      service.pty = false;
    } else if (option == "pty") {
      service.pty = true;
    } else if (startsWith(option, kTermOption)) {
      service.term = std::string(option.substr(kTermOption.size()));
    }
    // Other options are a newer client's and change nothing here.
  }
  service.kind = Service::Kind::kShell;
  return service;
}

}  // namespace orvalex::adbd
