# Automation: the side every program carries (message boxes another process can answer) is part
# of rv_window; the side that drives programs is rv_automation, used by winctl and system tests.
target_sources(rv_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/automation_target.cpp)

add_library(rv_automation SHARED ${CMAKE_CURRENT_LIST_DIR}/automation.cpp)
target_include_directories(rv_automation PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(rv_automation PUBLIC rv_window)

# Two programs of the test, each a top-level window with a button, a scroll bar and a tray
# icon; one of them shows a message box. They write what reaches them to a log file.
add_executable(automation_peer ${CMAKE_CURRENT_LIST_DIR}/tests/automation_peer.cpp)
target_link_libraries(automation_peer PRIVATE rv_window)
set_target_properties(automation_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

rv_add_test(NAME automation_process_tests LABEL system TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/automation_process_test.cpp
  LIBS rv_automation)
target_compile_definitions(automation_process_tests PRIVATE
  RV_AUTOMATION_PEER="$<TARGET_FILE:automation_peer>"
  RV_WINCTL="${CMAKE_BINARY_DIR}/bin/winctl")
add_dependencies(automation_process_tests automation_peer)  # and winctl: tools/winctl adds it

rv_add_test(NAME automation_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/layered_lookup_test.cpp
  LIBS rv_window)
