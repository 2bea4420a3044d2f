# SPDX-License-Identifier: Apache-2.0
# Makes the menu's class-data-sharing archive: one run of the menu, a call
# of a method that needs no device, records the classes it loads (the
# menu's and the JDK's beyond the JDK's own archive), so that a later start
# maps them instead of loading and verifying them again. The launcher uses
# the archive when it is there; the JVM checks that it still fits the jars.
#   cmake -DJAVA=... -DJAR=... -DLIBRARY_PATH=... -DARCHIVE=... -DWORK=... -P make_archive.cmake
file(REMOVE ${ARCHIVE})
file(MAKE_DIRECTORY ${WORK}/root ${WORK}/scratch)
set(ENV{ORVALEX_DEVICE_ROOT} ${WORK}/root)
set(ENV{ORVALEX_LOG_FILE} ${WORK}/log)
execute_process(
  COMMAND ${JAVA} -XX:ArchiveClassesAtExit=${ARCHIVE} -Xlog:cds=off,cds+dynamic=off
          -Djava.library.path=${LIBRARY_PATH} -Dorvalex.scratch=${WORK}/scratch -jar ${JAR} call getQfuseStatus
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
)
if(NOT result EQUAL 0 OR NOT EXISTS ${ARCHIVE})
  message(FATAL_ERROR "the menu's class-data-sharing archive was not made (${result}):\n${output}")
endif()
file(REMOVE ${WORK}/log)
