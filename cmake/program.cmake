# The Windows program: app/ui with the core library and the compiled
# resources, and everything that lies beside it gathered in one folder
# (${CMAKE_BINARY_DIR}/program). The folder's path must hold neither "Release"
# nor "Debug": the program takes such a folder for a developer build and
# stays in the current folder instead.
# The window layer's library (cmake/ui.cmake) holds every window; the entry
# function is compiled into the program itself, since nothing in the library
# refers to it.
set(VELMORA_PROGRAM_DIR ${CMAKE_BINARY_DIR}/program)
target_link_libraries(velmora_ui PUBLIC winmm shell32 ole32)
add_executable(Velmora WIN32 ${CMAKE_SOURCE_DIR}/app/ui/main.cpp $<TARGET_OBJECTS:velmora_resources>)
target_compile_options(Velmora PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(Velmora PRIVATE velmora_ui)
set_target_properties(Velmora PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMORA_PROGRAM_DIR})
# The GUI thread itself runs a short search for the predicted reply before
# pondering; the default 1 MB stack is far too small for a deep one.
target_link_options(Velmora PRIVATE -Wl,--stack,67108864)

set(velmora_beside
    ${CMAKE_SOURCE_DIR}/data/weights.bin
    ${VELMORA_ASSET_DIR}/start.wav)
if(EXISTS ${CMAKE_SOURCE_DIR}/data/Velmora.odb)
    list(APPEND velmora_beside ${CMAKE_SOURCE_DIR}/data/Velmora.odb)
endif()
file(GLOB velmora_languages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/Languages/*.lng)

set(velmora_stamp ${CMAKE_BINARY_DIR}/program_files.stamp)
set(velmora_help_copy)
if(TARGET help_files)
    set(velmora_help_copy COMMAND ${CMAKE_COMMAND} -DFROM=${VELMORA_HELP_DIR} -DTO=${VELMORA_PROGRAM_DIR}/Languages
        -P ${CMAKE_SOURCE_DIR}/cmake/copy_help.cmake)
endif()
add_custom_command(
    OUTPUT ${velmora_stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_PROGRAM_DIR}/Languages
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${velmora_beside} ${VELMORA_PROGRAM_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${velmora_languages} ${VELMORA_PROGRAM_DIR}/Languages
    ${velmora_help_copy}
    COMMAND ${CMAKE_COMMAND} -E touch ${velmora_stamp}
    DEPENDS ${velmora_beside} ${velmora_languages} ${velmora_help_outputs} assets
    COMMENT "Gathering what lies beside the program"
    VERBATIM)
add_custom_target(program_files ALL DEPENDS ${velmora_stamp})
if(TARGET help_files)
    add_dependencies(program_files help_files)
endif()
add_dependencies(Velmora program_files)
