# The window layer (Windows only): frame, panes, board window and dialogs, one
# static library the program links; and a small program that opens one dialog
# by itself, to look at it under Wine.
velmora_layer(ui EXCLUDE app/ui/main.cpp LINKS velmora_control comctl32 comdlg32 gdi32 user32)

add_executable(dialog_viewer WIN32 ${CMAKE_SOURCE_DIR}/tests/app/ui/dialog_viewer.cpp)
target_link_libraries(dialog_viewer PRIVATE velmora_ui velmora_resources)
target_compile_options(dialog_viewer PRIVATE ${VELMORA_WARNINGS})
target_compile_definitions(dialog_viewer PRIVATE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
