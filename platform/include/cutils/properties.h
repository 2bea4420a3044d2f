/* System property access, as libcutils offers it.  The host build's
 * libcutils stand-in reads system/build.prop under the device root. */
#ifndef ORVALEX_PLATFORM_CUTILS_PROPERTIES_H
#define ORVALEX_PLATFORM_CUTILS_PROPERTIES_H

#ifdef __cplusplus
extern "C" {
#endif

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

/* Copies the value of `key` (or `default_value` when the property is unset
 * or empty; "" when that is null too) into `value`, which holds
 * PROPERTY_VALUE_MAX bytes, and returns the length of the text delivered. */
int property_get(const char* key, char* value, const char* default_value);

#ifdef __cplusplus
}
#endif

#endif
