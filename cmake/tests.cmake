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

# velmora_add_test(NAME LIBRARY dir...): one test executable from every
# *_test.cpp in the folders tests/<dir>, linked with the layer library it
# tests (and so with nothing above it), labelled `unit`. Under the win preset
# ctest runs it with Wine.
function(velmora_add_test name library)
    set(srcs)
    foreach(dir ${ARGN})
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*_test.cpp)
        list(APPEND srcs ${found})
    endforeach()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${library} GTest::gtest_main)
    target_compile_options(${name} PRIVATE ${VELMORA_WARNINGS})
    target_include_directories(${name} PRIVATE ${VELMORA_TEST_ROOT})
    target_compile_definitions(${name} PRIVATE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS unit TIMEOUT 300)
endfunction()
