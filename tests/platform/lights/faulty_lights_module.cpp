// A lights module with one fault, for the module loader's checks. The
// build defines one of these to 1:
//   FAULTY_TAG      the record's tag is not HARDWARE_MODULE_TAG
//   FAULTY_ID       the record names another module
//   FAULTY_METHODS  the record has no methods
//   FAULTY_OPEN     the methods have no open
//   FAULTY_RECORD   the module exports no record under HAL_MODULE_INFO_SYM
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

namespace {

int openAnyLight(const hw_module_t*, const char*, hw_device_t**) { return 0; }

hw_module_methods_t methods = {FAULTY_OPEN ? nullptr : openAnyLight};

}  // namespace

#if FAULTY_RECORD
#define RECORD_NAME faulty_lights_record
#else
#define RECORD_NAME HAL_MODULE_INFO_SYM
#endif

extern "C" {
__attribute__((visibility("default"))) hw_module_t RECORD_NAME = {
    FAULTY_TAG ? HARDWARE_DEVICE_TAG : HARDWARE_MODULE_TAG,
    1,
    0,
    FAULTY_ID ? "vibrator" : LIGHTS_HARDWARE_MODULE_ID,
    "faulty lights",
    "tests",
    FAULTY_METHODS ? nullptr : &methods,
};
}
