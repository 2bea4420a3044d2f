#include "device/host/emulated_devices.h"

#include <errno.h>

namespace orvalex::device::host {

int emulateIoctl(const char* hostPath, unsigned long request, void* arg) noexcept {
  (void)hostPath;
  (void)request;
  (void)arg;
  errno = ENOTTY;
  return -1;
}

}  // namespace orvalex::device::host
