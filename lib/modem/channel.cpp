// SPDX-License-Identifier: Apache-2.0
// The modem channel: opened on first use after a check that the modem is
// powered, then kept open for the life of the process, or until the AT
// channel library reports it closed (the modem restarted or its tty hung
// up), after which the next sender opens it again.
//
// The open flag is atomic and one mutex serialises opening and closing, so
// that threads that find the channel closed together open it once (see
// docs/design.md).
//
// No LOG_TAG: the channel logs untagged, with a null tag.

#include "modem/channel.h"

#include <atchannel.h>
#include <errno.h>
#include <fcntl.h>
#include <log/log.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "device/device_seam.h"
#include "device/handles.h"
#include "orvalex/modem.h"

namespace {

constexpr const char kPowerStatePath[] = "/sys/devices/platform/xmm_boot/state";
constexpr const char kModemTtyPath[] = "/dev/xmd-tty6";
constexpr const char kPoweredMark[] = "ON";
// The state is read into a zeroed buffer of this size, at most one byte
// less, so that the NUL after the bytes read always lies inside it.
constexpr size_t kPowerStateBufferSize = 32;

std::atomic<unsigned char> gChannelOpen{0};
std::atomic<unsigned> gChannelOpening{0};  // counts the successful openings
std::mutex gChannelMutex;                  // held through opening and closing

bool modemIsPowered() {
  // Non-blocking, so that a state file with no writer behind it (a FIFO)
  // cannot hold the opening sequence; a regular file reads the same.
  const orvalex::device::UniqueFd state(orvalex::device::openPath(kPowerStatePath, O_RDONLY | O_NONBLOCK));
  if (!state.ok()) {
    ALOGE("atIsCpPowerOn: Unable to open %s: %s\n", kPowerStatePath, strerror(errno));
    return false;
  }
  char buffer[kPowerStateBufferSize] = {};
  lseek(state.get(), 0, SEEK_SET);
  const ssize_t got = read(state.get(), buffer, sizeof buffer - 1);
  if (got < 0) {
    ALOGE("atIsCpPowerOn: Error reading modem state\n");
    return false;
  }
  buffer[got] = '\0';
  return strstr(buffer, kPoweredMark) != nullptr;
}

// The opening sequence, with the mutex held and the channel closed.
int openChannel() {
  if (!modemIsPowered()) {
    ALOGE("cp is not power on.\n");
    return 0;
  }
  ALOGE("begin to open %s:\n", kModemTtyPath);
  orvalex::device::UniqueFd tty(orvalex::device::openPath(kModemTtyPath, O_RDWR));
  if (!tty.ok()) {
    ALOGE("Unable to open %s: %s\n", kModemTtyPath, strerror(errno));
    return 0;
  }
  const int opened = at_open(tty.get(), nullptr);
  if (opened < 0) {
    tty.reset();  // not taken by the channel
    ALOGE("AT error %d on at_open\n", opened);
    return 0;
  }
  orvalex::device::releasePath(tty.release());  // the channel owns the descriptor now
  const int handshake = at_handshake();
  if (handshake < 0) {
    at_close();
    ALOGE("AT error %d on at_handshake", handshake);
    return 0;
  }
  gChannelOpening.fetch_add(1);
  gChannelOpen.store(1);
  return 1;
}

}  // namespace

extern "C" int atInitCpChannel(void) {
  if (gChannelOpen.load() == 1) return 1;
  const std::lock_guard<std::mutex> lock(gChannelMutex);
  if (gChannelOpen.load() == 1) return 1;  // opened by another thread meanwhile
  return openChannel();
}

extern "C" int isCpchannelInitialized(void) { return gChannelOpen.load(); }

extern "C" void atFiniCpchannel(void) {
  const std::lock_guard<std::mutex> lock(gChannelMutex);
  at_close();
  gChannelOpen.store(0);
}

namespace orvalex::modem {

unsigned channelOpening() noexcept { return gChannelOpening.load(); }

void channelReportedClosed(unsigned opening) noexcept {
  try {
    const std::lock_guard<std::mutex> lock(gChannelMutex);
    if (gChannelOpen.load() == 0 || gChannelOpening.load() != opening) return;
    at_close();  // releases what the ended channel still holds
    gChannelOpen.store(0);
  } catch (...) {
    // the flag stays; the next command finds the channel closed again
  }
}

}  // namespace orvalex::modem
