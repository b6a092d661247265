# The user guide: HTML pages under help/<language>/, compiled with chmcmd (Free
# Pascal utilities) into ${CMAKE_BINARY_DIR}/Languages/VelmoraIntlHelp_<language>.chm,
# the folder beside the program where the Help command looks for them (target
# help_files: CMake reserves the name "help").
# The sources are UTF-8; each language is compiled in its Windows code page,
# because the help viewer reads the contents and index files in the code page
# of the file's language.
set(VELMORA_HELP_LANGUAGES English Dutch French Italian Portugese Russian)
set(VELMORA_HELP_DIR ${CMAKE_BINARY_DIR}/Languages)
find_program(VELMORA_CHMCMD NAMES chmcmd chmcmd-3.2.2)
find_program(VELMORA_CHMLS NAMES chmls chmls-3.2.2)
find_program(VELMORA_ICONV NAMES iconv)

set(velmora_help_outputs)
set(velmora_help_present)
foreach(lang ${VELMORA_HELP_LANGUAGES})
    set(src ${CMAKE_SOURCE_DIR}/help/${lang})
    if(NOT EXISTS ${src}/help.hhp)
        continue()
    endif()
    list(APPEND velmora_help_present ${lang})
    if(lang STREQUAL "Russian")
        set(codepage WINDOWS-1251)
    else()
        set(codepage WINDOWS-1252)
    endif()
    set(out ${VELMORA_HELP_DIR}/VelmoraIntlHelp_${lang}.chm)
    file(GLOB pages CONFIGURE_DEPENDS ${src}/* ${CMAKE_SOURCE_DIR}/help/common/*)
    if(VELMORA_CHMCMD AND VELMORA_ICONV)
        add_custom_command(
            OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND}
                -DCHMCMD=${VELMORA_CHMCMD} -DICONV=${VELMORA_ICONV} -DCODEPAGE=${codepage}
                -DSOURCE=${src} -DCOMMON=${CMAKE_SOURCE_DIR}/help/common
                -DSTAGE=${CMAKE_BINARY_DIR}/help/${lang} -DOUTPUT=${out}
                -P ${CMAKE_SOURCE_DIR}/cmake/compile_help.cmake
            DEPENDS ${pages} ${CMAKE_SOURCE_DIR}/cmake/compile_help.cmake
            COMMENT "Compiling the ${lang} help file"
            VERBATIM)
        list(APPEND velmora_help_outputs ${out})
    endif()
endforeach()

if(velmora_help_outputs)
    add_custom_target(help_files ALL DEPENDS ${velmora_help_outputs})
else()
    message(WARNING "chmcmd or iconv not found: the help files are not built (scripts/setup installs them)")
endif()

if(VELMORA_TESTS)
    # Fails when a language's help file is missing, which also shows a machine
    # without chmcmd.
    add_test(NAME HelpFilesAreCompiledForEveryLanguage
        COMMAND ${CMAKE_COMMAND} -DDIR=${VELMORA_HELP_DIR} "-DLANGUAGES=${velmora_help_present}"
            -DCHMLS=${VELMORA_CHMLS} -P ${CMAKE_SOURCE_DIR}/cmake/check_help.cmake)
    set_tests_properties(HelpFilesAreCompiledForEveryLanguage PROPERTIES LABELS unit)
    add_test(NAME HelpNamesMenuItemsAsTheProgramShowsThem
        COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} "-DLANGUAGES=${velmora_help_present}"
            -DICONV=${VELMORA_ICONV} -P ${CMAKE_SOURCE_DIR}/cmake/check_help_menus.cmake)
    set_tests_properties(HelpNamesMenuItemsAsTheProgramShowsThem PROPERTIES LABELS unit)
endif()
