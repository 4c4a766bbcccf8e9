# Fails unless the shared library exports functions of the flat interface and nothing else.
# Run as: cmake -DNM=<nm> -DLIBRARY=<libtdbeng.so> -P CheckExports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
  # "<address> <kind> <name>"
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  if(NOT name MATCHES "^Tdb[A-Z][A-Za-z0-9]*$")
    message(SEND_ERROR "exported symbol outside the flat interface: ${name}")
  endif()
  list(APPEND names ${name})
endforeach()
if(NOT "TdbGetVersion" IN_LIST names)
  message(FATAL_ERROR "TdbGetVersion is not exported")
endif()
list(LENGTH names count)
message(STATUS "${count} exported functions, all of the flat interface")
