// SPDX-License-Identifier: Apache-2.0
/* The one thing the platform's <cutils/properties.h> takes from bionic's
 * <sys/system_properties.h>: the sizes of a property's name and value.
 * glibc has no such header, so the host build has this one. */
#ifndef ORVALEX_PLATFORM_SYS_SYSTEM_PROPERTIES_H
#define ORVALEX_PLATFORM_SYS_SYSTEM_PROPERTIES_H

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

#endif
