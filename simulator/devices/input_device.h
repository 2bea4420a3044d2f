// SPDX-License-Identifier: Apache-2.0
// Emulation of an input event device, host build only. The device's node
// under the device root is a regular file that describes the device, one
// directive per line (docs/handset-formats.md):
//
//   name TEXT          the device name: the rest of the line, blanks around it dropped
//   key N [N...]       key capability bits that are set (0..767)
//   abs N [N...]       absolute-axis capability bits that are set (0..63)
//   fail QUERY...      queries that fail with -1 (errno EIO): key, abs, name
//
// Blank lines and lines that begin with '#' are ignored; on key, abs and
// fail lines a word that begins with '#' starts a comment.
#pragma once

#include <string_view>

namespace orvalex::sim {

// Answers `request` on the device that `description` describes (the text
// of its node, read afresh for every request), as the kernel's event
// device driver does. The
// request's size field is the length of the caller's buffer; nothing past
// it is written.
//
// - EVIOCGBIT(EV_KEY, len): copies the first min(len, 96) bytes of the key
//   mask and returns that count; EVIOCGBIT(EV_ABS, len) the same with the
//   8-byte axis mask. Bit n is bit (n mod 8) of byte (n div 8).
// - EVIOCGNAME(len): copies the name and its NUL, at most len bytes (a name
//   of len bytes or more is copied without its NUL), and returns the count;
//   a description with no name line fails with ENOENT, as a nameless device.
//
// Fails with -1 and errno: EIO for a query listed under `fail`; EBADMSG for
// a description that does not parse (an unknown directive, a missing
// or out-of-range bit number, an unknown fail query, a second name line, a
// NUL byte in the name); EFAULT for a null buffer; ENOTTY for any other
// request, whatever the description holds. As the kernel, only the low 32
// bits of `request` count.
int answerInputRequest(std::string_view description, unsigned long request, void* arg) noexcept;

}  // namespace orvalex::sim
