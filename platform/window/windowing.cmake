# Windows, message queues and timers: part of rv_window, kept in its own file.
target_sources(rv_window PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/layered.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notify_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_session.cpp)
target_link_libraries(rv_window PUBLIC rv_session)

rv_add_test(NAME window_message_tests LABEL unit
  SOURCES tests/window_test.cpp tests/message_test.cpp tests/timer_test.cpp tests/notify_icon_test.cpp
  LIBS rv_window)
