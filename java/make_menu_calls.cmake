# SPDX-License-Identifier: Apache-2.0
# Writes MenuCalls.java: a switch over the natives that the menu class
# (Orvalex.java) declares, each case calling its native directly, so that a
# session calls a method without reflection. The menu class is the one list
# of the methods and their parameters; this reads it as javac does not need
# to, one declaration "public native TYPE NAME(TYPE NAME, ...);" at a time.
#   cmake -DMENU_CLASS=.../Orvalex.java -DOUTPUT=.../MenuCalls.java -P make_menu_calls.cmake
file(READ ${MENU_CLASS} source)
string(REGEX MATCHALL "public native [^;(]+\\([^)]*\\)" declarations "${source}")
if(NOT declarations)
  message(FATAL_ERROR "no native method declared in ${MENU_CLASS}")
endif()

# The parameter types a menu call may have, and how an argument of the
# session's Object[] becomes one.
set(cast_int "(Integer) ")
set(cast_String "(String) ")
set(cast_byte[] "(byte[]) ")

set(cases "")
set(names "")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "[ \t\r\n]+" " " declaration "${declaration}")
  if(NOT declaration MATCHES "^public native ([]A-Za-z0-9_[]+) ([A-Za-z0-9_]+)\\(([^)]*)\\)$")
    message(FATAL_ERROR "cannot read the native declaration: ${declaration}")
  endif()
  set(return_type ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  set(parameter_list "${CMAKE_MATCH_3}")
  set(arguments "")
  set(position 0)
  if(NOT parameter_list STREQUAL "")
    string(REPLACE "," ";" parameters "${parameter_list}")
    foreach(parameter IN LISTS parameters)
      string(STRIP "${parameter}" parameter)
      if(NOT parameter MATCHES "^([]A-Za-z0-9_[]+) [A-Za-z0-9_]+$")
        message(FATAL_ERROR "cannot read parameter '${parameter}' of ${name}")
      endif()
      set(type ${CMAKE_MATCH_1})
      if(NOT DEFINED cast_${type})
        message(FATAL_ERROR "${name} takes a ${type}, which the menu does not convert")
      endif()
      if(position GREATER 0)
        string(APPEND arguments ", ")
      endif()
      string(APPEND arguments "${cast_${type}}a[${position}]")
      math(EXPR position "${position} + 1")
    endforeach()
  endif()
  if(return_type STREQUAL "void")
    string(APPEND cases "            case \"${name}\" -> {\n                menu.${name}(${arguments});\n"
                        "                yield null;\n            }\n")
  else()
    string(APPEND cases "            case \"${name}\" -> menu.${name}(${arguments});\n")
  endif()
  string(APPEND names "            \"${name}\",\n")
endforeach()

file(CONFIGURE OUTPUT ${OUTPUT} CONTENT [[
// SPDX-License-Identifier: Apache-2.0
// Made by java/make_menu_calls.cmake from the natives of Orvalex.java.
package com.android.velmor.orvalex.menu;

import com.android.velmor.orvalex.Orvalex;

/** Each native of the menu class called directly by its name, its arguments in order. */
final class MenuCalls {
    /** The natives the switch calls, in the menu class's order. */
    static final String[] NAMES = {
@names@    };

    private MenuCalls() {}

    /**
     * Calls the native {@code name} on {@code menu} with {@code a} (ints
     * boxed), returning its result boxed, null for a void one.
     */
    static Object call(Orvalex menu, String name, Object[] a) {
        return switch (name) {
@cases@            default -> throw new IllegalArgumentException("no menu method " + name);
        };
    }
}
]] @ONLY)
