# The gui tests: the driver (a Windows program that runs a script of commands
# against a program's windows), a small window program to try the driver on,
# and one ctest test, labelled `gui`, for each script in tests/gui/scripts.
# A script's line "#! program" runs it against the program folder, otherwise
# against the fixture; "#! env VAR=VALUE" sets a variable for the run;
# "#! beside NAME SET/FOLDER" puts a generated database folder beside the
# program as NAME (cmake/gui_databases.cmake). The program's default database
# folders, wld_database and mtc_database, are otherwise absent in every test.
file(GLOB gui_driver_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/gui/driver/*.cpp)
add_executable(gui_driver ${gui_driver_srcs})
target_link_libraries(gui_driver PRIVATE velmora_control iphlpapi)
target_compile_options(gui_driver PRIVATE ${VELMORA_WARNINGS})
target_include_directories(gui_driver PRIVATE ${CMAKE_SOURCE_DIR})
# The hook library that reads menus inside the driven program; the driver
# loads it from its own folder.
add_library(gui_probe SHARED ${CMAKE_SOURCE_DIR}/tests/gui/probe/menu_probe.cpp)
target_include_directories(gui_probe PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(gui_probe PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(gui_probe PRIVATE -static -static-libgcc -static-libstdc++)
add_dependencies(gui_driver gui_probe)

add_executable(gui_fixture WIN32 ${CMAKE_SOURCE_DIR}/tests/gui/fixture/gui_fixture.cpp)
target_link_libraries(gui_fixture PRIVATE velmora_control)
target_compile_options(gui_fixture PRIVATE ${VELMORA_WARNINGS})
target_include_directories(gui_fixture PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(gui_fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/gui/fixture)

if(NOT VELMORA_TESTS)
    return()
endif()
set(VELMORA_PROGRAM_DIR ${CMAKE_BINARY_DIR}/program CACHE PATH "The Windows program with everything beside it")
include(${CMAKE_SOURCE_DIR}/cmake/gui_databases.cmake)
set(gui_artifacts ${CMAKE_SOURCE_DIR}/build/artifacts)
file(GLOB gui_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/gui/scripts/*.gui)
# The Wine prefix that every gui test starts from, made before they start
# (and kept while Wine, its fonts and the scripts that make it stay the same).
set(gui_template ${CMAKE_BINARY_DIR}/gui/template)
add_test(NAME gui_prefix_template
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/gui/run_gui_test --template ${gui_template})
set_tests_properties(gui_prefix_template PROPERTIES LABELS gui TIMEOUT 300 FIXTURES_SETUP gui_prefix)
foreach(script ${gui_scripts})
    get_filename_component(name ${script} NAME_WE)
    file(STRINGS ${script} directives REGEX "^#! ")
    set(folder ${CMAKE_BINARY_DIR}/gui/fixture)
    set(env)
    set(needs_program OFF)
    foreach(d ${directives})
        if(d STREQUAL "#! program")
            set(folder ${VELMORA_PROGRAM_DIR})
            set(needs_program ON)
        elseif(d MATCHES "^#! env (.+)$")
            list(APPEND env ${CMAKE_MATCH_1})
        elseif(d MATCHES "^#! beside ([^ /]+) (([^ /]+)/[^ ]+)$")
            if(NOT CMAKE_MATCH_3 IN_LIST velmora_gui_database_sets)
                message(FATAL_ERROR "${script}: no database set ${CMAKE_MATCH_3} (cmake/gui_databases.cmake)")
            endif()
            list(APPEND env --beside=${CMAKE_MATCH_1}=${VELMORA_GUI_DATABASES}/${CMAKE_MATCH_2})
        endif()
    endforeach()
    # Scripts of the program wait until the program is built beside its files.
    if(needs_program AND NOT TARGET Velmora)
        continue()
    endif()
    add_test(NAME gui_${name}
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/gui/run_gui_test ${name} ${script} ${folder}
                ${CMAKE_BINARY_DIR}/gui/run/${name} $<TARGET_FILE:gui_driver> ${gui_artifacts} ${VELMORA_ASSET_DIR}
                ${gui_template} GUI_TOOLS=${CMAKE_BINARY_DIR}/tools GUI_SOURCE=${CMAKE_SOURCE_DIR} ${env})
    set_tests_properties(gui_${name} PROPERTIES LABELS gui TIMEOUT 600 FIXTURES_REQUIRED gui_prefix)
    # The DamExchange tests use the protocol's port: one at a time.
    if(name MATCHES "^dxp")
        set_tests_properties(gui_${name} PROPERTIES RESOURCE_LOCK dxp_port)
    endif()
endforeach()
