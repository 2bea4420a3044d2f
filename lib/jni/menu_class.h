// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace orvalex {

// The menu class whose natives the library registers; readNv114 looks it
// up again by the same path to publish its static field.
extern const char* const kMenuClassPath;

}  // namespace orvalex
