# The handset build compiles every library source but the host seam's:
# Android.bp's srcs must name exactly the .cpp files under lib/ outside
# lib/device/host/.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/lib/*.cpp)
list(FILTER sources EXCLUDE REGEX "^lib/device/host/")
list(SORT sources)
file(READ ${SOURCE_DIR}/Android.bp blueprint)
string(REGEX MATCHALL "\"lib/[^\"]+\\.cpp\"" named "${blueprint}")
string(REPLACE "\"" "" named "${named}")
list(SORT named)
if(NOT sources STREQUAL named)
  message(FATAL_ERROR "Android.bp's srcs differ from lib/\n  lib/:       ${sources}\n  Android.bp: ${named}")
endif()
