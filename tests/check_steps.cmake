# What the check scripts share: run(WHAT COMMAND...) runs a command and stops the script with
# its output when it fails, leaving that output in `output` otherwise.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# skip_without_real_file(VAR): VAR names a real APE file; the environment variable
# APE_REAL_FIXTURES, when set, names the folder to take it from instead. When the file is not
# there the script says so in the words its test's SKIP_REGULAR_EXPRESSION looks for, and ends.
macro(skip_without_real_file var)
  if(DEFINED ENV{APE_REAL_FIXTURES} AND NOT "$ENV{APE_REAL_FIXTURES}" STREQUAL "")
    get_filename_component(real_name "${${var}}" NAME)
    set(${var} "$ENV{APE_REAL_FIXTURES}/${real_name}")
  endif()
  if(NOT EXISTS "${${var}}")
    message("skipped: the real APE files are not there (${${var}})")
    return()
  endif()
endmacro()
