/* The simulated handset's devices, host build only: what the library's host
 * device seam asks of them.  A device node under the device root that is a
 * regular file holds the device's state as text (docs/handset-formats.md);
 * these functions answer the device's requests from it, and make opens of
 * a node fail when the handset's fault controls say so.  The handset build
 * has none of this. */
#ifndef ORVALEX_SIM_DEVICES_H
#define ORVALEX_SIM_DEVICES_H

#include <sys/stat.h>

#define ORVALEX_SIM_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when the node at `device_path` (a handset path such as
 * "/dev/msm_camera/msm_camera0") may be opened now; otherwise the errno its
 * open fails with, as .sim/open-fail/ under the root asks. */
ORVALEX_SIM_EXPORT int orvalex_sim_open_fault(const char* device_path);

/* 0 when the modem's tty at `tty_host_path` (the host path of
 * /dev/xmd-tty6) may be opened; ENXIO when it leads to a pseudo-terminal
 * that no live modem simulator of this root serves (a link left by a
 * simulator that was killed: the terminal of that number may be someone
 * else's now).  A tty that is no pseudo-terminal is left to the open. */
ORVALEX_SIM_EXPORT int orvalex_sim_modem_tty_fault(const char* tty_host_path);

/* Answers `request` for the emulated node at `device_path`, whose state is
 * the regular file at `host_path`, open at `fd` (`node`: what fstat says of
 * that descriptor now; the NV image is read through it, so that an NV
 * request opens the image no second time): what the device's driver would
 * return, or -1 with errno (ENOTTY for a request that device does not know,
 * or for a node that no emulated device stands for). */
ORVALEX_SIM_EXPORT int orvalex_sim_device_ioctl(const char* device_path, const char* host_path, int fd,
                                                const struct stat* node, unsigned long request, void* arg);

#ifdef __cplusplus
}
#endif

#endif
