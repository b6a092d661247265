# The endgame database folders that gui tests put beside the program. Each
# set is what one run of one of our tools writes into
# ${VELMORA_GUI_DATABASES}/<set>; a script takes a folder of a set with
# "#! beside NAME SET/FOLDER" (cmake/gui_tests.cmake, tests/gui/run_gui_test).
# A cross build cannot run its own tools, so they are built for the build
# machine too, in a host build of this source tree that makes only them.
include(ExternalProject)
set(VELMORA_GUI_DATABASES ${CMAKE_BINARY_DIR}/gui/databases)
set(velmora_host_build ${CMAKE_BINARY_DIR}/host/build)

# velmora_gui_databases(SET TOOL ARG...): the set is made by
# `TOOL ARG... --out FOLDER`, again whenever the tool is built again, which
# is whenever a source or header it is built from changes; the solver's
# working files that the tool leaves in FOLDER/raw are not kept.
function(velmora_gui_databases set tool)
    set(folder ${VELMORA_GUI_DATABASES}/${set})
    if(CMAKE_CROSSCOMPILING)
        set(program ${velmora_host_build}/tools/${tool})
    else()
        set(program $<TARGET_FILE:${tool}>)
    endif()
    add_custom_command(
        OUTPUT ${folder}.made
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder} ${folder}.made
        COMMAND ${program} ${ARGN} --out ${folder} > ${folder}.log
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}/raw
        COMMAND ${CMAKE_COMMAND} -E touch ${folder}.made
        DEPENDS ${program}
        COMMENT "Making the database set ${set} for the gui tests"
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY VELMORA_GUI_DATABASE_SETS ${set})
    set_property(GLOBAL APPEND PROPERTY VELMORA_HOST_TOOLS ${tool})
endfunction()

# One line per set.
velmora_gui_databases(runlength egdb_gen --pieces 4 --mtc-pieces 4 --formats rle,mtc)
velmora_gui_databases(catalog egdb_gen --pieces 4 --mtc-pieces 2 --formats cpr1)

get_property(velmora_gui_database_sets GLOBAL PROPERTY VELMORA_GUI_DATABASE_SETS)
get_property(velmora_host_tools GLOBAL PROPERTY VELMORA_HOST_TOOLS)
list(REMOVE_DUPLICATES velmora_host_tools)
list(TRANSFORM velmora_gui_database_sets APPEND .made OUTPUT_VARIABLE velmora_gui_database_stamps)
list(TRANSFORM velmora_gui_database_stamps PREPEND ${VELMORA_GUI_DATABASES}/)
add_custom_target(gui_databases ALL DEPENDS ${velmora_gui_database_stamps})
if(CMAKE_CROSSCOMPILING)
    find_program(VELMORA_HOST_CC NAMES cc gcc clang REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    list(TRANSFORM velmora_host_tools PREPEND ${velmora_host_build}/tools/ OUTPUT_VARIABLE velmora_host_tool_files)
    # Four jobs beside the jobs of this build: the tools are a few dozen files.
    ExternalProject_Add(host_tools
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        PREFIX ${CMAKE_BINARY_DIR}/host
        BINARY_DIR ${velmora_host_build}
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF
                   -DCMAKE_C_COMPILER=${VELMORA_HOST_CC} -DCMAKE_CXX_COMPILER=${VELMORA_HOST_CXX}
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 4 --target ${velmora_host_tools}
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${velmora_host_tool_files}
        INSTALL_COMMAND "")
    add_dependencies(gui_databases host_tools)
else()
    add_dependencies(gui_databases ${velmora_host_tools})
endif()
