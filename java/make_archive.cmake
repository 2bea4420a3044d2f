# SPDX-License-Identifier: Apache-2.0
# Makes the menu's class-data-sharing archive from the paths a user takes:
# a call of a method that needs no device, a report (as a table and as
# JSON), a shell running a script from its standard input and a diff of two
# reports. Each run lists the classes it loads (the menu's, the libraries'
# and the JDK's, lambda classes included); the archive is made from all of
# them, so that a later start of any of these maps them instead of loading
# and verifying them again. The launcher uses the archive when it is there;
# the JVM checks that it still fits the jars.
#   cmake -DJAVA=... -DJAR=... -DLIBRARY_PATH=... -DARCHIVE=... -DWORK=... -P make_archive.cmake
file(REMOVE ${ARCHIVE})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/root ${WORK}/scratch)
set(ENV{ORVALEX_DEVICE_ROOT} ${WORK}/root)
set(ENV{ORVALEX_LOG_FILE} ${WORK}/log)
file(WRITE ${WORK}/script "getQfuseStatus\nget_sninfo , getWakeFlag\nhelp getSHVersion\n")

set(lists)
# train(NAME [INPUT file] [OUTPUT file] ARGS...): one run, its class list written to NAME.classlist.
function(train name)
  cmake_parse_arguments(RUN "" "INPUT;OUTPUT" "" ${ARGN})
  set(input)
  if(RUN_INPUT)
    set(input INPUT_FILE ${RUN_INPUT})
  endif()
  set(output OUTPUT_VARIABLE printed)
  if(RUN_OUTPUT)
    set(output OUTPUT_FILE ${RUN_OUTPUT})
  endif()
  execute_process(
    COMMAND ${JAVA} -XX:DumpLoadedClassList=${WORK}/${name}.classlist -Xlog:cds=off,cds+dynamic=off
            -Djava.library.path=${LIBRARY_PATH} -Dorvalex.scratch=${WORK}/scratch ${RUN_UNPARSED_ARGUMENTS}
    ${input} ${output}
    RESULT_VARIABLE result
    ERROR_VARIABLE errors
  )
  # A report on a handset without devices exits 0; a diff of two equal reports too.
  if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/${name}.classlist)
    message(FATAL_ERROR "the archive's ${name} run failed (${result}):\n${printed}${errors}")
  endif()
  set(lists ${lists} ${WORK}/${name}.classlist PARENT_SCOPE)
endfunction()

train(call -jar ${JAR} call getQfuseStatus)
train(report -jar ${JAR} report)
train(report-json -jar ${JAR} report --json OUTPUT ${WORK}/report.json)
train(shell -Dorvalex.stdin.terminal=false -jar ${JAR} shell INPUT ${WORK}/script)
train(diff -cp ${JAR} com.android.velmor.orvalex.menu.ReportDiff a b ${WORK}/report.json ${WORK}/report.json)

set(merged ${WORK}/menu.classlist)
file(WRITE ${merged} "")
foreach(list ${lists})
  file(READ ${list} classes)
  file(APPEND ${merged} "${classes}")
endforeach()
execute_process(
  COMMAND ${JAVA} -Xshare:dump -XX:SharedClassListFile=${merged} -XX:SharedArchiveFile=${ARCHIVE}
          -Xlog:cds=off,cds+dynamic=off -cp ${JAR}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
)
if(NOT result EQUAL 0 OR NOT EXISTS ${ARCHIVE})
  message(FATAL_ERROR "the menu's class-data-sharing archive was not made (${result}):\n${output}")
endif()
file(REMOVE ${WORK}/log)
