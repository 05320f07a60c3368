# What `cmake --install` puts into a prefix for other projects: the public header, the
# library twice (static, with the codec's archives it needs, and shared, with its links or
# its import library), a CMake package exporting QuillfenApe::ape (static) and
# QuillfenApe::ape_shared, a pkg-config file, and the licence (BSD 3-Clause) beside them in
# share/licenses/quillfen-ape. The tools install themselves.
include(CMakePackageConfigHelpers)

install(FILES ${PROJECT_SOURCE_DIR}/include/quillfen/ape.h
              ${PROJECT_BINARY_DIR}/include/quillfen/ape_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quillfen)
# The events of the module's filter and source, for Windows players.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/include/quillfen/ape_events.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quillfen)
endif()
install(TARGETS quillfen_ape quillfen_ape_shared ${APE_COMPONENTS} EXPORT QuillfenApeTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(APE_LICENSE_DIR ${CMAKE_INSTALL_DATAROOTDIR}/licenses/quillfen-ape)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${APE_LICENSE_DIR})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/QuillfenApe)
install(EXPORT QuillfenApeTargets NAMESPACE QuillfenApe:: DESTINATION ${package_dir})
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuillfenApeConfig.cmake.in
               ${PROJECT_BINARY_DIR}/QuillfenApeConfig.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuillfenApeConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuillfenApeConfig.cmake
              ${PROJECT_BINARY_DIR}/QuillfenApeConfigVersion.cmake
        DESTINATION ${package_dir})

# The archives in link order (each after those that use it), for a static link, and the way
# back from the pkg-config folder to the prefix, so that the installed tree can be moved.
set(APE_PC_COMPONENTS "")
foreach(component ape_factory ape_legacy ape_decode ape_container ape_cpu ape_io)
  string(REPLACE "ape_" "-lquillfen-ape-" flag ${component})
  string(APPEND APE_PC_COMPONENTS " ${flag}")
endforeach()
string(STRIP "${APE_PC_COMPONENTS}" APE_PC_COMPONENTS)
# The same archives by their full names, for a program that links the library statically:
# -l would find the shared library first wherever both are installed.
set(APE_PC_ARCHIVES "\${libdir}/libquillfen-ape.a")
foreach(component ape_factory ape_legacy ape_decode ape_container ape_cpu ape_io)
  string(REPLACE "ape_" "libquillfen-ape-" name ${component})
  string(APPEND APE_PC_ARCHIVES " \${libdir}/${name}.a")
endforeach()
file(RELATIVE_PATH APE_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" APE_PC_UP "${APE_PC_UP}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quillfen-ape.pc.in
               ${PROJECT_BINARY_DIR}/quillfen-ape.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quillfen-ape.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
