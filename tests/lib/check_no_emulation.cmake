# SPDX-License-Identifier: Apache-2.0
# liborvalex.so holds no emulation code: none of its symbols belongs to the
# simulated devices, which it reaches only through the host-only
# liborvalex_simdevices.so that it needs.
find_program(NM nm REQUIRED)
find_program(OBJDUMP objdump REQUIRED)
execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY} OUTPUT_VARIABLE defined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]*(orvalex::sim::|orvalex_sim_|answerNvRequest)[^\n]*" emulation "${defined}")
if(emulation)
  message(FATAL_ERROR "emulation code inside ${LIBRARY}:\n${emulation}")
endif()
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
if(NOT undefined MATCHES "orvalex_sim_device_ioctl")
  message(FATAL_ERROR "${LIBRARY} does not call the simulated devices")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers)
if(NOT headers MATCHES "NEEDED +liborvalex_simdevices.so")
  message(FATAL_ERROR "${LIBRARY} does not need liborvalex_simdevices.so")
endif()
message(STATUS "no emulation code in ${LIBRARY}")
