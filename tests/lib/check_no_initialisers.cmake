# SPDX-License-Identifier: Apache-2.0
# liborvalex.so runs nothing of its own at load time but JNI_OnLoad: none of
# its objects (OBJECTS, separated by "|") has a load-time initialiser
# (.init_array, .preinit_array, .ctors), and its table of natives
# (TABLE_SYMBOL, defined in one of them) lies in read-only data: .rodata,
# or .data.rel.ro, which the loader makes read-only once relocated.
find_program(READELF readelf REQUIRED)
string(REPLACE "|" ";" objects "${OBJECTS}")
set(initialised)
set(table_section)
foreach(object IN LISTS objects)
  execute_process(COMMAND ${READELF} -S -W ${object} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${object}")
  endif()
  if(sections MATCHES "\\.(init_array|preinit_array|ctors)")
    list(APPEND initialised ${object})
  endif()
  execute_process(COMMAND ${READELF} -s -W ${object} OUTPUT_VARIABLE symbols)
  # "Num: Value Size Type Bind Vis Ndx Name": the section index of the table.
  if(symbols MATCHES "[ \t]OBJECT[ \t]+[A-Z]+[ \t]+[A-Z]+[ \t]+([0-9]+)[ \t]+${TABLE_SYMBOL}\n")
    set(index ${CMAKE_MATCH_1})
    if(sections MATCHES "\\[ *${index}\\] ([^ ]+)")
      set(table_section ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
if(initialised)
  message(FATAL_ERROR "objects of the library with a load-time initialiser:\n${initialised}")
endif()
if(NOT table_section MATCHES "^\\.(rodata|data\\.rel\\.ro)")
  message(FATAL_ERROR "${TABLE_SYMBOL} is not in read-only data (section: '${table_section}')")
endif()
list(LENGTH objects count)
message(STATUS "${count} objects without an initialiser; ${TABLE_SYMBOL} in ${table_section}")
