# Checks the module file on the host with objdump: it imports only the DLLs that every edition
# of Windows has (check_imports.cmake) and exports exactly the COM entry points and the two wave helpers,
# under the names HELPERS gives (decorated on 32-bit Windows, plain on 64-bit Windows).
# Usage: cmake -DOBJDUMP=... -DMODULE=... -DHELPERS=name;name -P check_module.cmake
cmake_minimum_required(VERSION 3.20)
set(FILES ${MODULE})
include(${CMAKE_CURRENT_LIST_DIR}/check_imports.cmake)
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump)

# The export names: the "[ n] name" lines that follow the Ordinal/Name Pointer heading, up
# to the first line of another shape.
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(exports "")
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_table TRUE)
  elseif(in_table)
    if(line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      string(STRIP "${CMAKE_MATCH_1}" name)
      list(APPEND exports "${name}")
    else()
      break()
    endif()
  endif()
endforeach()
list(SORT exports)
set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer ${HELPERS})
list(SORT expected)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "exports are '${exports}', expected '${expected}'")
endif()
message(STATUS "exports ${exports}")
