# Checks on the host with objdump that each Windows file of FILES imports only DLLs that
# every edition of Windows has: no runtime DLL of the compiler, and none of Media Foundation,
# which N editions lack (a file that imported it would not load there at all; the module and
# the player bind it at run time instead).
# Usage: cmake -DOBJDUMP=... "-DFILES=file;file" -P check_imports.cmake (or include() it with
# FILES set).
cmake_minimum_required(VERSION 3.20)
# msvcrt.dll is the C runtime of the MinGW toolchain itself: a system DLL on every Windows.
set(allowed kernel32.dll user32.dll gdi32.dll advapi32.dll ole32.dll oleaut32.dll msvcrt.dll
            shell32.dll)
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  if(NOT imports)
    message(FATAL_ERROR "no import table found in ${file}")
  endif()
  get_filename_component(name ${file} NAME)
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST allowed)
      message(FATAL_ERROR "${name} imports ${dll}, which not every edition of Windows has")
    endif()
    message(STATUS "${name} imports ${dll}")
  endforeach()
endforeach()
