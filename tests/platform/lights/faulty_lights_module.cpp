// SPDX-License-Identifier: Apache-2.0
// A lights module with one fault, for the module loader's checks. The
// build defines one of these to 1:
//   FAULTY_TAG      the record's tag is not HARDWARE_MODULE_TAG
//   FAULTY_ID       the record names another module
//   FAULTY_METHODS  the record has no methods
//   FAULTY_OPEN     the methods have no open
//   FAULTY_RECORD   the module exports no record under HAL_MODULE_INFO_SYM
//   FAULTY_SHORT    the record is a single tag, far shorter than a module's
//   FAULTY_WILD_ID  the record's id points nowhere in the module
//   FAULTY_WILD_METHODS  the record's methods point nowhere in the module
//   FAULTY_WILD_OPEN     the methods' open points at writable data, not code
// Its open, where it has one, succeeds for every light and gives no device.

#include <hardware/lights.h>

#ifndef FAULTY_TAG
#define FAULTY_TAG 0
#endif
#ifndef FAULTY_ID
#define FAULTY_ID 0
#endif
#ifndef FAULTY_METHODS
#define FAULTY_METHODS 0
#endif
#ifndef FAULTY_OPEN
#define FAULTY_OPEN 0
#endif
#ifndef FAULTY_RECORD
#define FAULTY_RECORD 0
#endif
#ifndef FAULTY_SHORT
#define FAULTY_SHORT 0
#endif
#ifndef FAULTY_WILD_ID
#define FAULTY_WILD_ID 0
#endif
#ifndef FAULTY_WILD_METHODS
#define FAULTY_WILD_METHODS 0
#endif
#ifndef FAULTY_WILD_OPEN
#define FAULTY_WILD_OPEN 0
#endif

#include <stdint.h>

namespace {

// An address no module is loaded at: the first page, never mapped.
constexpr uintptr_t kWild = 0x40;

int openAnyLight(const hw_module_t*, const char*, hw_device_t**) { return 0; }

using OpenMethod = int (*)(const hw_module_t*, const char*, hw_device_t**);
// Writable data, which no target maps executable.
char notCode[16];

[[maybe_unused]] hw_module_methods_t methods = {FAULTY_OPEN        ? nullptr
                                                : FAULTY_WILD_OPEN ? reinterpret_cast<OpenMethod>(notCode)
                                                                   : openAnyLight};

}  // namespace

#if FAULTY_RECORD
#define RECORD_NAME faulty_lights_record
#else
#define RECORD_NAME HAL_MODULE_INFO_SYM
#endif

extern "C" {
#if FAULTY_SHORT
__attribute__((visibility("default"))) uint32_t HAL_MODULE_INFO_SYM = HARDWARE_MODULE_TAG;
#else
__attribute__((visibility("default"))) hw_module_t RECORD_NAME = {
    FAULTY_TAG ? HARDWARE_DEVICE_TAG : HARDWARE_MODULE_TAG,
    1,
    0,
    FAULTY_ID        ? "vibrator"
    : FAULTY_WILD_ID ? reinterpret_cast<const char*>(kWild)
                     : LIGHTS_HARDWARE_MODULE_ID,
    "faulty lights",
    "tests",
    FAULTY_METHODS        ? nullptr
    : FAULTY_WILD_METHODS ? reinterpret_cast<hw_module_methods_t*>(kWild)
                          : &methods,
};
#endif
}
