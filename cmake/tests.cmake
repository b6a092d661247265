# GoogleTest from Debian's source package, built for whichever target this is.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# Tests include their shared helpers as "tests/<folder>/<file>.h" through a
# root that holds only the tests folder; which helpers a test may use is the
# layer check's business.
set(VELMORA_TEST_ROOT ${CMAKE_BINARY_DIR}/layer_roots/tests)
file(REMOVE_RECURSE ${VELMORA_TEST_ROOT})
file(MAKE_DIRECTORY ${VELMORA_TEST_ROOT})
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/tests ${VELMORA_TEST_ROOT}/tests SYMBOLIC)

# The test programs that hold suites labelled `threaded`: the ThreadSanitizer
# build makes only these.
add_custom_target(threaded_tests)

# velmora_add_test(NAME LIBRARY dir... [THREADED suite...]): one test
# executable from every *_test.cpp in the folders tests/<dir>, linked with the
# layer library it tests (and so with nothing above it), labelled `unit`; the
# tests of the THREADED suites, whose code runs on several threads, are also
# labelled `threaded`. Under the win preset ctest runs it with Wine, through
# tests/run_wine_test.
function(velmora_add_test name library)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "THREADED")
    set(srcs)
    foreach(dir ${arg_UNPARSED_ARGUMENTS})
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*_test.cpp)
        list(APPEND srcs ${found})
    endforeach()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${library} GTest::gtest_main)
    target_compile_options(${name} PRIVATE ${VELMORA_WARNINGS})
    target_include_directories(${name} PRIVATE ${VELMORA_TEST_ROOT})
    target_compile_definitions(${name} PRIVATE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # Wine now and then fails to start a program on a loaded machine; the
    # launcher tells that apart from a failing test and starts it once more.
    if(CMAKE_CROSSCOMPILING)
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/run_wine_test)
    endif()
    # Under the sanitizers the tests that first write the large value-mapped
    # database file take close to five minutes, so a hung test is one past ten.
    set(unit_timeout 600)
    # Discovery gives every test it lists the same properties, and only one
    # label survives its way there: the threaded suites are listed by a
    # discovery of their own, and a file that ctest reads after it gives them
    # both labels.
    set(threaded_filter)
    if(arg_THREADED)
        list(TRANSFORM arg_THREADED APPEND ".*")
        list(JOIN arg_THREADED ":" threaded_filter)
        gtest_discover_tests(${name}
            TEST_FILTER "${threaded_filter}"
            TEST_LIST ${name}_threaded
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT ${unit_timeout})
        set(labels ${CMAKE_CURRENT_BINARY_DIR}/${name}_threaded_labels.cmake)
        file(WRITE ${labels} "if(${name}_threaded)\n"
                             "    set_tests_properties(\${${name}_threaded} PROPERTIES LABELS \"unit;threaded\")\n"
                             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
        add_dependencies(threaded_tests ${name})
        set(threaded_filter "-${threaded_filter}")
    endif()
    gtest_discover_tests(${name}
        TEST_FILTER "${threaded_filter}"
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS unit TIMEOUT ${unit_timeout})
endfunction()
