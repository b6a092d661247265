# The window layer (Windows only): frame, panes, board window and dialogs, one
# static library the program links; and a small program that opens one dialog
# by itself, to look at it under Wine.
file(GLOB velmora_ui_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/ui/*.cpp)
add_library(velmora_ui STATIC ${velmora_ui_srcs})
target_link_libraries(velmora_ui PUBLIC velmora_core comctl32 comdlg32 gdi32 user32)
target_compile_options(velmora_ui PRIVATE ${VELMORA_WARNINGS})

add_executable(dialog_viewer WIN32 ${CMAKE_SOURCE_DIR}/tests/ui/dialog_viewer.cpp)
target_link_libraries(dialog_viewer PRIVATE velmora_ui velmora_resources)
target_compile_options(dialog_viewer PRIVATE ${VELMORA_WARNINGS})
target_compile_definitions(dialog_viewer PRIVATE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
