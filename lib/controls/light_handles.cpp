// SPDX-License-Identifier: Apache-2.0
#include "controls/light_handles.h"

#include <limits.h>

#include <memory>
#include <mutex>
#include <vector>

namespace orvalex::controls {

namespace {

// Handle N is registeredArrays[N - 1]. Both are constant-initialised and
// never destroyed, so that a thread still setting a light while the process
// ends finds its array in place.
std::mutex registryLock;
std::vector<std::unique_ptr<LightTestHandles>>* registeredArrays = nullptr;

}  // namespace

int registerLightTestHandles(LightTestHandles* handles) noexcept {
  std::unique_ptr<LightTestHandles> owned(handles);
  if (owned == nullptr) return kNoLightTestHandles;
  try {
    const std::lock_guard<std::mutex> guard(registryLock);
    if (registeredArrays == nullptr) registeredArrays = new std::vector<std::unique_ptr<LightTestHandles>>();
    if (registeredArrays->size() >= static_cast<size_t>(INT_MAX)) return kNoLightTestHandles;
    registeredArrays->push_back(std::move(owned));  // on failure `owned` still holds the array
    return static_cast<int>(registeredArrays->size());
  } catch (...) {
    return kNoLightTestHandles;
  }
}

const LightTestHandles* findLightTestHandles(int handle) noexcept {
  if (handle <= 0) return nullptr;
  try {
    const std::lock_guard<std::mutex> guard(registryLock);
    if (registeredArrays == nullptr || static_cast<size_t>(handle) > registeredArrays->size()) return nullptr;
    return (*registeredArrays)[static_cast<size_t>(handle) - 1].get();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace orvalex::controls
