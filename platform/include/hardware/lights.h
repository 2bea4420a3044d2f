// SPDX-License-Identifier: Apache-2.0
/* The lights hardware module's interface: module id, light names, and the
 * light device that sets a light's state. */
#ifndef ORVALEX_PLATFORM_HARDWARE_LIGHTS_H
#define ORVALEX_PLATFORM_HARDWARE_LIGHTS_H

#include <hardware/hardware.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LIGHTS_HARDWARE_MODULE_ID "lights"

/* Names of the lights, as the module's open takes them. */
#define LIGHT_ID_BACKLIGHT "backlight"
#define LIGHT_ID_KEYBOARD "keyboard"
#define LIGHT_ID_BUTTONS "buttons"
#define LIGHT_ID_BATTERY "battery"
#define LIGHT_ID_NOTIFICATIONS "notifications"
#define LIGHT_ID_ATTENTION "attention"

/* flashMode */
#define LIGHT_FLASH_NONE 0
#define LIGHT_FLASH_TIMED 1    /* on for flashOnMS, off for flashOffMS, repeated */
#define LIGHT_FLASH_HARDWARE 2 /* the light's own pattern */

/* brightnessMode */
#define BRIGHTNESS_MODE_USER 0
#define BRIGHTNESS_MODE_SENSOR 1

/* What a light is set to. */
typedef struct light_state_t {
  unsigned int color; /* 0xAARRGGBB */
  int flashMode;
  int flashOnMS;
  int flashOffMS;
  int brightnessMode;
} light_state_t;

typedef struct light_device_t {
  struct hw_device_t common; /* first, so that a hw_device_t* from open is this device */
  /* Sets the light to `state`: 0, or a negative errno value. */
  int (*set_light)(struct light_device_t* device, const struct light_state_t* state);
} light_device_t;

#ifdef __cplusplus
}
#endif

#endif
