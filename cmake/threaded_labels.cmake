# Read by ctest in the ThreadSanitizer build, after a test program's tests are
# listed: labels `threaded` those of them that the census of the native run
# (tests/thread_census.cpp) saw running code on several threads.

# velmora_label_threaded(LIST_VARIABLE CENSUS_FOLDER)
function(velmora_label_threaded list_variable census)
    if(NOT IS_DIRECTORY "${census}")
        get_property(told GLOBAL PROPERTY velmora_census_missing_told)
        if(NOT told)
            message(WARNING "No census of threaded tests in ${census}: run the native tests first "
                            "(ctest --preset native); until then no test is labelled threaded.")
            set_property(GLOBAL PROPERTY velmora_census_missing_told TRUE)
        endif()
        return()
    endif()
    file(GLOB names RELATIVE "${census}" "${census}/*")
    list(TRANSFORM names REPLACE "%" "/")
    foreach(test IN LISTS ${list_variable})
        # A parameterised test's name carries its parameter after " # ".
        string(REGEX REPLACE " +#.*$" "" plain "${test}")
        list(FIND names "${plain}" at)
        if(at GREATER -1)
            set_tests_properties("${test}" PROPERTIES LABELS "unit;threaded")
        endif()
    endforeach()
endfunction()
