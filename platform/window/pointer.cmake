# The mouse pointer, system colours and the message beep: part of rv_window.
target_sources(rv_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pointer.cpp)
