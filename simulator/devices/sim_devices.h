// SPDX-License-Identifier: Apache-2.0
/* The simulated handset's devices, host build only: what the library's host
 * device seam asks of them.  A device node under the device root that is a
 * regular file holds the device's state as text (docs/handset-formats.md);
 * these functions answer the device's requests from it, and make opens of
 * a node fail when the handset's fault controls say so.  Every file they
 * look at is found inside the root by the host side's rule
 * (host/root/host_root.h).  The handset build has none of this. */
#ifndef ORVALEX_SIM_DEVICES_H
#define ORVALEX_SIM_DEVICES_H

#define ORVALEX_SIM_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The root that a request's node was opened in, as the seam resolved it:
 * its host path ("" for "/"), its descriptor when its resolution bound it
 * (else -1; it stays the seam's), and whether a step found the root's path
 * free of links (the node was opened by its name, no link on its way). */
struct orvalex_sim_root {
  const char* host_path;
  int descriptor;
  int by_name;
};

/* One request's node. */
struct orvalex_sim_node {
  const char* device_path;      /* the handset's path, such as "/dev/nve0" */
  int fd;                       /* the node, as the library opened it */
  struct orvalex_sim_root root; /* the root it was opened in */
  int sim_files;                /* 0 when the request's one look-up found that the
                                   root has no control and no journal */
};

/* The folder of the open-fault controls: a control's device path is this
 * folder followed by the node's device path. */
#define ORVALEX_SIM_OPEN_FAIL_FOLDER "/.sim/open-fail"

/* The journal that the device at `device_path` keeps of its requests, as a
 * device path ("/.sim/nve0/requests"), or NULL for a device that keeps
 * none: with the open-fault control and the journal of opens, what a
 * request's one look-up asks about. */
ORVALEX_SIM_EXPORT const char* orvalex_sim_request_journal(const char* device_path);

/* 0 when the node at `device_path` may be opened now; otherwise the errno
 * its open fails with: the open-fault control ROOT/.sim/open-fail/<device
 * path>, looked up only when `sim_files` says the request's look-up found
 * simulator files. */
ORVALEX_SIM_EXPORT int orvalex_sim_open_refusal(const struct orvalex_sim_root* root, const char* device_path,
                                                int sim_files);

/* 1 when `terminal` (a pseudo-terminal's st_rdev) is the one that a live
 * modem simulator of this root serves, else 0.  The seam asks it of a link
 * out of the root that leads to a pseudo-terminal, on the node it found,
 * before the terminal is opened: a link left by a simulator that was
 * killed names a terminal that may be someone else's now. */
ORVALEX_SIM_EXPORT int orvalex_sim_serves_terminal(const struct orvalex_sim_root* root, unsigned long long terminal);

/* Answers `request` for the node, reading it through its descriptor: what
 * the device's driver would return, or -1 with errno (ENOTTY for a request
 * that device does not know, or for a node that no emulated device stands
 * for).  Sets `*emulated` to 0, and answers nothing, when the node is no
 * regular file: then it is a real device, and the kernel answers. */
ORVALEX_SIM_EXPORT int orvalex_sim_device_ioctl(const struct orvalex_sim_node* node, unsigned long request,
                                                void* arg, int* emulated);

#ifdef __cplusplus
}
#endif

#endif
