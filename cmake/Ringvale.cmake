# Small helpers so that every folder declares its pieces the same way.

# rv_add_test(NAME name LABEL unit|system SOURCES ... LIBS ...)
# One GoogleTest binary per call, registered with ctest under its label. Test binaries stay
# out of build/bin so the product folder holds only what a user runs.
function(rv_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "RV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;RV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
