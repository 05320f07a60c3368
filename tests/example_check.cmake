# Installs the build into a fresh prefix, builds the example consumer against the installed
# package twice (the static library and the shared one) and once more by hand with the
# pkg-config file (the shared library), decodes a real file with each and compares the WAV with
# what apedec writes.
#   cmake -DBUILD=DIR -DWORK=DIR -DEXAMPLE=DIR -DGENERATOR=G -DCXX=... -DFLAGS=...
#         -DLIBDIR=lib -DINPUT=FILE -DAPEDEC=PROGRAM -DREADELF=PROGRAM -P example_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_steps.cmake)
skip_without_real_file(INPUT)

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}")
run("apedec decode" "${APEDEC}" decode "${INPUT}" -o "${WORK}/apedec.wav" -f)
get_filename_component(name "${INPUT}" NAME)

# Whether `program` loads the shared library, read from its dynamic section.
function(check_linkage program shared)
  run("readelf" "${READELF}" -d "${program}")
  string(REGEX MATCH "NEEDED[^\n]*libquillfen-ape\\.so\\.1" loads "${output}")
  if((loads AND NOT shared) OR (shared AND NOT loads))
    message(FATAL_ERROR "${program}: expected shared=${shared}, its dynamic section:\n${output}")
  endif()
endfunction()

foreach(shared OFF ON)
  set(dir "${WORK}/build-shared-${shared}")
  run("configuring the example" "${CMAKE_COMMAND}" -S "${EXAMPLE}" -B "${dir}"
      -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DDECODE_TO_WAV_SHARED=${shared}"
      "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
  run("building the example" "${CMAKE_COMMAND}" --build "${dir}")
  check_linkage("${dir}/decode_to_wav" ${shared})
  run("the example" "${dir}/decode_to_wav" "${INPUT}" "${dir}/example.wav")
  if(NOT output MATCHES "${name}: ([1-9][0-9]*) frames, 0 failed")
    message(FATAL_ERROR "the example did not report every frame ok:\n${output}")
  endif()
  run("comparing" "${CMAKE_COMMAND}" -E compare_files "${dir}/example.wav" "${WORK}/apedec.wav")
endforeach()

# The same program built by hand with what the pkg-config file gives.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
  run("pkg-config" "${PKG_CONFIG}" --cflags quillfen-ape)
  separate_arguments(cflags UNIX_COMMAND "${output}")
  run("pkg-config" "${PKG_CONFIG}" --libs quillfen-ape)
  separate_arguments(libs UNIX_COMMAND "${output}")
  separate_arguments(flags UNIX_COMMAND "${FLAGS}")
  run("compiling by pkg-config" "${CXX}" -x c -c "${EXAMPLE}/decode_to_wav.c" ${cflags}
      -o "${WORK}/by_pc.o")
  run("linking by pkg-config" "${CXX}" "${WORK}/by_pc.o" ${libs} ${flags} -o "${WORK}/by_pc")
  check_linkage("${WORK}/by_pc" ON)
  run("the pkg-config build" "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${prefix}/${LIBDIR}"
      "${WORK}/by_pc" "${INPUT}" "${WORK}/by_pc.wav")
  run("comparing" "${CMAKE_COMMAND}" -E compare_files "${WORK}/by_pc.wav" "${WORK}/apedec.wav")
  # And statically, by the archives the pkg-config file names, although the shared library
  # lies beside them.
  run("pkg-config" "${PKG_CONFIG}" --variable=static_libs quillfen-ape)
  separate_arguments(archives UNIX_COMMAND "${output}")
  run("linking the archives by pkg-config" "${CXX}" "${WORK}/by_pc.o" ${archives} ${flags} -pthread
      -o "${WORK}/by_pc_static")
  check_linkage("${WORK}/by_pc_static" OFF)
  run("the static pkg-config build" "${WORK}/by_pc_static" "${INPUT}" "${WORK}/by_pc_static.wav")
  run("comparing" "${CMAKE_COMMAND}" -E compare_files "${WORK}/by_pc_static.wav"
      "${WORK}/apedec.wav")
endif()
file(REMOVE_RECURSE "${WORK}")
