// SPDX-License-Identifier: Apache-2.0
/* The hardware module loader, as libhardware offers it.  A hardware module
 * is a shared object that exports one module record under the name
 * HAL_MODULE_INFO_SYM_AS_STR; hw_get_module loads the module of an id and
 * hands out that record, whose methods open the module's devices.
 *
 * The host build's libhardware stand-in loads the module with dlopen from
 * the device root's system/lib/hw/, then from the build's own module
 * folder (see docs/handset-formats.md). */
#ifndef ORVALEX_PLATFORM_HARDWARE_HARDWARE_H
#define ORVALEX_PLATFORM_HARDWARE_HARDWARE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Four characters packed into one 32-bit tag, the first one highest. */
#define MAKE_TAG_CONSTANT(A, B, C, D) \
  (((uint32_t)(A) << 24) | ((uint32_t)(B) << 16) | ((uint32_t)(C) << 8) | (uint32_t)(D))

/* The tag of every module record and of every device record. */
#define HARDWARE_MODULE_TAG MAKE_TAG_CONSTANT('H', 'W', 'M', 'T')
#define HARDWARE_DEVICE_TAG MAKE_TAG_CONSTANT('H', 'W', 'D', 'T')

/* The name under which a module exports its record. */
#define HAL_MODULE_INFO_SYM HMI
#define HAL_MODULE_INFO_SYM_AS_STR "HMI"

struct hw_module_t;
struct hw_module_methods_t;
struct hw_device_t;

/* A module's record.  Every module begins its own record with it. */
typedef struct hw_module_t {
  uint32_t tag; /* HARDWARE_MODULE_TAG */
  uint16_t module_api_version;
  uint16_t hal_api_version;
  const char* id; /* the id hw_get_module was asked for, e.g. "lights" */
  const char* name;
  const char* author;
  struct hw_module_methods_t* methods;
} hw_module_t;

typedef struct hw_module_methods_t {
  /* Opens the module's device named `id`: 0 with the device in `*device`,
   * or a negative errno value (and `*device` not to be read). */
  int (*open)(const struct hw_module_t* module, const char* id, struct hw_device_t** device);
} hw_module_methods_t;

/* The common head of every device record. */
typedef struct hw_device_t {
  uint32_t tag; /* HARDWARE_DEVICE_TAG */
  uint32_t version;
  struct hw_module_t* module; /* the module that opened it */
  int (*close)(struct hw_device_t* device);
} hw_device_t;

/* Loads the module of `id`: 0 with its record in `*module`, or a negative
 * errno value when there is no such module or it does not load. */
int hw_get_module(const char* id, const struct hw_module_t** module);

#ifdef __cplusplus
}
#endif

#endif
