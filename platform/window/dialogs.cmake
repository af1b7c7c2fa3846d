# Dialogs, standard controls, drawing objects, menus and accelerators: part of rv_window, kept
# in its own file.
target_sources(rv_window PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/accel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface.cpp)

rv_add_test(NAME dialog_tests LABEL unit
  SOURCES tests/dialog_test.cpp tests/control_test.cpp tests/listbox_test.cpp tests/menu_test.cpp
  LIBS rv_window)
rv_add_resources(TARGET dialog_tests SOURCES tests/dialog_res.cpp)

rv_add_test(NAME surface_tests LABEL unit SOURCES tests/surface_test.cpp LIBS rv_window)
rv_add_resources(TARGET surface_tests SOURCES tests/surface_res.cpp)
