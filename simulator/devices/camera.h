// SPDX-License-Identifier: Apache-2.0
// Emulation of an MSM camera device, host build only. The device's node
// under the device root (any node in dev/msm_camera/; the library opens
// msm_camera0 and msm_camera1) is a regular file that describes the camera,
// one directive per line (docs/handset-formats.md):
//
//   sensor TEXT        the sensor name: the rest of the line, blanks around it dropped
//   record TEXT        in place of a name, the bytes the driver writes, as they
//                      stand (escaped text, at most 36 bytes; fewer is a short write)
//   fail ioctl         the get-sensor-information request fails (-1, errno EIO)
//
// Blank lines and lines that begin with '#' are ignored; on a fail line a
// word that begins with '#' starts a comment. A description with no sensor
// line stands for a camera whose sensor has an empty name.
#pragma once

#include <stddef.h>

#include <string_view>

namespace orvalex::sim {

// The driver's sensor information record: the sensor name as text, then
// zeros. The driver always writes the whole record.
inline constexpr size_t kCameraSensorRecordSize = 36;

// Answers `request` on the camera that `description` describes (the text
// of its node, read afresh for every request). The get-sensor-information request
// (0x80046D01) writes the 36-byte record at `arg`: the name's first 36 bytes
// and zeros after them, so a name of 36 bytes or more fills the record with
// no NUL; a `record` line writes its bytes only, and nothing after them.
// Returns 0.
//
// Fails with -1 and errno: EIO when the description says `fail ioctl`;
// EBADMSG for a description that does not parse (an unknown directive, a
// fail line other than `fail ioctl`, a second sensor or record line, both,
// a record of more than 36 bytes, a NUL byte in the name); EFAULT for a
// null record; ENOTTY for any other request, whatever the description
// holds. As the kernel, only the low 32 bits of `request` count.
int answerCameraRequest(std::string_view description, unsigned long request, void* arg) noexcept;

}  // namespace orvalex::sim
