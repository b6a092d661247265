# One static library per layer (cmake/layer_table.cmake). A layer's sources
# see an include root of their own that holds only the folders of that layer
# and the layers below it (links into the source tree, made at configure
# time), and the library links only the layer below: an include that runs
# upward does not compile. Platform adapters beside the logic are named
# *_win32.cpp / *_posix.cpp and only the one of the target is built.
include(${CMAKE_SOURCE_DIR}/cmake/layer_table.cmake)
set(VELMORA_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layer_roots)

# velmora_layer(name [SOURCES extra...] [EXCLUDE files...] [LINKS libs...]):
# the library velmora_<name> from the .cpp files of the layer's folders.
set(velmora_visible_folders)
function(velmora_layer name)
    cmake_parse_arguments(L "" "" "SOURCES;EXCLUDE;LINKS" ${ARGN})
    set(folders ${velmora_visible_folders} ${VELMORA_LAYER_${name}_FOLDERS})
    set(velmora_visible_folders ${folders} PARENT_SCOPE)
    set(root ${VELMORA_LAYER_ROOTS}/${name})
    file(REMOVE_RECURSE ${root})
    foreach(folder ${folders})
        get_filename_component(parent ${root}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()
    set(srcs ${L_SOURCES})
    foreach(folder ${VELMORA_LAYER_${name}_FOLDERS})
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
        list(APPEND srcs ${found})
    endforeach()
    foreach(x ${L_EXCLUDE})
        list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${x})
    endforeach()
    if(WIN32)
        list(FILTER srcs EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER srcs EXCLUDE REGEX "_win32\\.cpp$")
    endif()
    set(target velmora_${name})
    if(srcs)
        add_library(${target} STATIC ${srcs})
        target_include_directories(${target} PUBLIC ${root})
        target_compile_options(${target} PRIVATE ${VELMORA_WARNINGS})
        target_link_libraries(${target} PUBLIC ${L_LINKS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${root})
        target_link_libraries(${target} INTERFACE ${L_LINKS})
    endif()
    set_property(GLOBAL PROPERTY VELMORA_LAYER_ROOT_${name} ${root})
endfunction()
