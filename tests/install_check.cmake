# Installs the build into a fresh prefix and checks that exactly the expected files arrive,
# and that the pkg-config file, the CMake package and the version header carry VERSION.
#   cmake -DBUILD=DIR -DPREFIX=DIR -DEXPECTED="bin/a;bin/b" -DVERSION=X.Y.Z -DLIBDIR=lib
#         -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
endif()

file(STRINGS "${PREFIX}/${LIBDIR}/pkgconfig/quillfen-ape.pc" pc_version REGEX "^Version: ")
if(NOT pc_version STREQUAL "Version: ${VERSION}")
  message(FATAL_ERROR "quillfen-ape.pc has \"${pc_version}\", not version ${VERSION}")
endif()
set(PACKAGE_FIND_VERSION ${VERSION})
include("${PREFIX}/${LIBDIR}/cmake/QuillfenApe/QuillfenApeConfigVersion.cmake")
if(NOT PACKAGE_VERSION STREQUAL VERSION OR NOT PACKAGE_VERSION_EXACT)
  message(FATAL_ERROR "the CMake package is version ${PACKAGE_VERSION}, not ${VERSION}")
endif()
file(STRINGS "${PREFIX}/include/quillfen/ape_version.h" header_version
     REGEX "^#define QAPE_VERSION_STRING ")
if(NOT header_version STREQUAL "#define QAPE_VERSION_STRING \"${VERSION}\"")
  message(FATAL_ERROR "ape_version.h has \"${header_version}\", not version ${VERSION}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
