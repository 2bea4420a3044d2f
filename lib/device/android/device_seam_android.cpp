// Device seam of the android build: every call goes to the kernel as it is.

#include <fcntl.h>
#include <sys/ioctl.h>

#include "device/device_seam.h"

namespace orvalex::device {

int openPath(const char* path, int flags) { return ::open(path, flags); }

FILE* openStream(const char* path, const char* mode) { return ::fopen(path, mode); }

DIR* openDirectory(const char* path) { return ::opendir(path); }

int ioctlDevice(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

}  // namespace orvalex::device
