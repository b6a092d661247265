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

# Every test program: the ThreadSanitizer build makes them all, since which
# tests run threads is known only once the native run has seen them.
add_custom_target(test_programs)

# The census of tests that run code on several threads (tests/thread_census.cpp):
# the plain native build writes it as its tests run, the ThreadSanitizer build
# reads the native preset's to label those tests `threaded`.
if(VELMORA_TSAN)
    set(VELMORA_THREAD_CENSUS ${CMAKE_SOURCE_DIR}/build/native/thread_census CACHE PATH
        "The census of threaded tests that the native tests wrote")
elseif(NOT CMAKE_CROSSCOMPILING AND NOT VELMORA_SANITIZE)
    set(VELMORA_THREAD_CENSUS ${CMAKE_BINARY_DIR}/thread_census CACHE PATH
        "Where the native tests note which of them run threads")
endif()

# velmora_add_test(NAME LIBRARY dir...): one test executable from every
# *_test.cpp in the folders tests/<dir>, linked with the layer library it
# tests (and so with nothing above it), labelled `unit`. Under the
# ThreadSanitizer build its tests that the census names are also labelled
# `threaded`. Under the win preset ctest runs it with Wine, through
# tests/run_wine_test.
function(velmora_add_test name library)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "THREADED")
    if(arg_THREADED)
        message(AUTHOR_WARNING "velmora_add_test(${name}): THREADED is not needed; the tests that run "
                               "threads are found as they run (tests/thread_census.cpp)")
    endif()
    set(srcs)
    foreach(dir ${arg_UNPARSED_ARGUMENTS})
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*_test.cpp)
        list(APPEND srcs ${found})
    endforeach()
    add_executable(${name} ${srcs})
    add_dependencies(test_programs ${name})
    target_link_libraries(${name} PRIVATE ${library} GTest::gtest_main)
    target_compile_options(${name} PRIVATE ${VELMORA_WARNINGS})
    target_include_directories(${name} PRIVATE ${VELMORA_TEST_ROOT})
    target_compile_definitions(${name} PRIVATE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(NOT CMAKE_CROSSCOMPILING AND NOT VELMORA_SANITIZE AND NOT VELMORA_TSAN)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/thread_census.cpp)
        target_compile_definitions(${name} PRIVATE VELMORA_THREAD_CENSUS="${VELMORA_THREAD_CENSUS}")
        target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
    endif()
    # Wine now and then fails to start a program on a loaded machine; the
    # launcher tells that apart from a failing test and starts it once more.
    if(CMAKE_CROSSCOMPILING)
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/run_wine_test)
    endif()
    # Under the sanitizers the tests that first write the large value-mapped
    # database file take close to five minutes, so a hung test is one past ten.
    gtest_discover_tests(${name}
        TEST_LIST ${name}_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS unit TIMEOUT 600)
    # Discovery gives every test the same properties; a file that ctest reads
    # after it adds the label.
    if(VELMORA_TSAN)
        set(labels ${CMAKE_CURRENT_BINARY_DIR}/${name}_threaded_labels.cmake)
        file(WRITE ${labels} "include(${CMAKE_SOURCE_DIR}/cmake/threaded_labels.cmake)\n"
                             "velmora_label_threaded(${name}_tests \"${VELMORA_THREAD_CENSUS}\")\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
    endif()
endfunction()
