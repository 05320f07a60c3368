# Checks the module file on the host with objdump: it imports only system DLLs (no runtime
# DLL of the compiler) and exports exactly the COM entry points and the two wave helpers,
# under the names HELPERS gives (decorated on 32-bit Windows, plain on 64-bit Windows).
# Usage: cmake -DOBJDUMP=... -DMODULE=... -DHELPERS=name;name -P check_module.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${MODULE}")
endif()

# msvcrt.dll is the C runtime of the MinGW toolchain itself: a system DLL on every Windows.
set(allowed kernel32.dll user32.dll gdi32.dll advapi32.dll ole32.dll oleaut32.dll msvcrt.dll
            mfplat.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no import table found")
endif()
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST allowed)
    message(FATAL_ERROR "the module imports ${dll}, which is not a system DLL we allow")
  endif()
  message(STATUS "imports ${dll}")
endforeach()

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
