/* The one thing the platform's <cutils/properties.h> takes from the C
 * library's <sys/system_properties.h> on a handset: the size of a property
 * value.  Only the check build that compiles the library against the real
 * platform headers uses this folder; glibc has no such header. */
#ifndef ORVALEX_HEADER_CHECK_SYS_SYSTEM_PROPERTIES_H
#define ORVALEX_HEADER_CHECK_SYS_SYSTEM_PROPERTIES_H

#define PROP_VALUE_MAX 92

#endif
