# Our own code builds warning-free at a high level; apply with ape_warnings(target).
# Warnings stay on in every build; APE_WERROR (on in the test command, off by default) makes
# them errors, so that a newer compiler's new warning does not break a user's or packager's build.
option(APE_WERROR "Treat compiler warnings as errors" OFF)

function(ape_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
  if(APE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
