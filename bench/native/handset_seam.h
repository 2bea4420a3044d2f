// SPDX-License-Identifier: Apache-2.0
// The handset-path benchmarks' device seam (handset_seam.cpp).
#pragma once

#include <string>

namespace orvalex::bench {

// The folder that stands for the handset's /, put before every device path.
void setDeviceRoot(const std::string& root);

}  // namespace orvalex::bench
