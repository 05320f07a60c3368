# Installs the build into a fresh prefix and checks that exactly the expected files arrive,
# that the pkg-config file, the CMake package and the version header carry VERSION, and that
# the licence installed in LICENSE_DIR is the tree's LICENSE, named by the pkg-config file and
# the CMake package.
#   cmake -DBUILD=DIR -DPREFIX=DIR -DEXPECTED="bin/a;bin/b" -DVERSION=X.Y.Z -DLIBDIR=lib
#         -DLICENSE=FILE -DLICENSE_DIR=share/licenses/NAME -P install_check.cmake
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
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${LICENSE}"
                        "${PREFIX}/${LICENSE_DIR}/LICENSE" RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${LICENSE_DIR}/LICENSE is not the tree's LICENSE")
endif()
file(STRINGS "${PREFIX}/${LIBDIR}/pkgconfig/quillfen-ape.pc" pc_license REGEX "^License: ")
if(NOT pc_license STREQUAL "License: BSD-3-Clause")
  message(FATAL_ERROR "quillfen-ape.pc names the licence as \"${pc_license}\"")
endif()
file(STRINGS "${PREFIX}/${LIBDIR}/cmake/QuillfenApe/QuillfenApeConfig.cmake" cmake_license
     REGEX "^set\\(QuillfenApe_LICENSE ")
if(NOT cmake_license STREQUAL "set(QuillfenApe_LICENSE \"BSD-3-Clause\")")
  message(FATAL_ERROR "the CMake package names the licence as \"${cmake_license}\"")
endif()
file(REMOVE_RECURSE "${PREFIX}")
