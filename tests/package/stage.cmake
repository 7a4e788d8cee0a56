# Stages, fresh for every run, what the package tests look at:
#   -DMODE=install  `cmake --install` of BUILD_DIR into OUT (a prefix)
#   -DMODE=deb      `cpack -G DEB` of BUILD_DIR, the .deb written into OUT
# The build must be done; neither step compiles anything.

file(REMOVE_RECURSE "${OUT}")
if(MODE STREQUAL "install")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${OUT}"
                  RESULT_VARIABLE result)
elseif(MODE STREQUAL "deb")
  execute_process(COMMAND "${CPACK}" -G DEB -B "${OUT}" --config "${BUILD_DIR}/CPackConfig.cmake"
                  RESULT_VARIABLE result)
else()
  message(FATAL_ERROR "MODE must be install or deb, not '${MODE}'")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "staging (${MODE}) failed: ${result}")
endif()
