# Whether the real APE files are there. Without them every test over them is skipped and this
# test says so, once, for the whole run; a CI run (the environment variable CI set, as CI
# services set it) needs them and fails instead.
#   cmake -DFOLDER=DIR -P real_files_check.cmake
if(DEFINED ENV{APE_REAL_FIXTURES} AND NOT "$ENV{APE_REAL_FIXTURES}" STREQUAL "")
  set(FOLDER "$ENV{APE_REAL_FIXTURES}")
endif()
file(GLOB found "${FOLDER}/*.ape")
if(found)
  list(LENGTH found count)
  message("${count} real APE files in ${FOLDER}")
  return()
endif()
set(where "put them in ../shared/fixtures/real beside the tree, or name their folder in the \
environment variable APE_REAL_FIXTURES")
string(TOLOWER "$ENV{CI}" ci)
if(NOT ci STREQUAL "" AND NOT ci STREQUAL "false" AND NOT ci STREQUAL "0")
  message(FATAL_ERROR "the real APE files are not in ${FOLDER}, and a CI run needs them: ${where}")
endif()
message("skipped: the real APE files are not in ${FOLDER}, so every test over them is skipped; "
        "${where}")
