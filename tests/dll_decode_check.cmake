# Decodes a real file with the example program linked against the shared library and with
# apedec, both run through RUN (Wine for a Windows build), and compares the two WAV files.
#   cmake -DRUN="program;args" -DEXAMPLE=PROGRAM -DAPEDEC=PROGRAM -DINPUT=FILE -DWORK=DIR
#         -P dll_decode_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_steps.cmake)
skip_without_real_file(INPUT)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run("the example" ${RUN} "${EXAMPLE}" "${INPUT}" "${WORK}/example.wav")
get_filename_component(name "${INPUT}" NAME)
if(NOT output MATCHES "${name}: ([1-9][0-9]*) frames, 0 failed")
  message(FATAL_ERROR "the example did not report every frame ok:\n${output}")
endif()
run("apedec decode" ${RUN} "${APEDEC}" decode "${INPUT}" -o "${WORK}/apedec.wav" -f)
run("comparing" "${CMAKE_COMMAND}" -E compare_files "${WORK}/example.wav" "${WORK}/apedec.wav")
file(REMOVE_RECURSE "${WORK}")
