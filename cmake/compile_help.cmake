# Compiles one language's help pages into a .chm (run with cmake -P from help.cmake).
# SOURCE: the language's pages and help.hhp; COMMON: files shared by all languages;
# STAGE: scratch folder; OUTPUT: the .chm to write; CODEPAGE: the iconv name of
# the language's Windows code page. Any chmcmd warning or error (a missing page,
# a link to a missing file or anchor) fails the build, so no broken guide ships.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
string(REGEX REPLACE "^WINDOWS-" "windows-" charset ${CODEPAGE})

file(GLOB inputs ${COMMON}/* ${SOURCE}/*)
foreach(f ${inputs})
    get_filename_component(name ${f} NAME)
    get_filename_component(ext ${f} LAST_EXT)
    if(ext MATCHES "^\\.(html|hhc|hhk|hhp|css)$")
        file(READ ${f} text)
        string(REPLACE "charset=utf-8" "charset=${charset}" text "${text}")
        file(WRITE ${STAGE}/${name}.utf8 "${text}")
        execute_process(
            COMMAND ${ICONV} -f UTF-8 -t ${CODEPAGE} ${STAGE}/${name}.utf8
            OUTPUT_FILE ${STAGE}/${name}
            ERROR_VARIABLE err
            RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${f}: not representable in ${CODEPAGE}: ${err}")
        endif()
        file(REMOVE ${STAGE}/${name}.utf8)
    else()
        file(COPY ${f} DESTINATION ${STAGE})
    endif()
endforeach()

get_filename_component(chm_name ${OUTPUT} NAME)
file(STRINGS ${STAGE}/help.hhp compiled REGEX "^Compiled file=")
if(NOT compiled STREQUAL "Compiled file=${chm_name}")
    message(FATAL_ERROR "${SOURCE}/help.hhp must say 'Compiled file=${chm_name}'")
endif()

# A page missing from [FILES] and linked from nowhere would silently drop out.
file(READ ${STAGE}/help.hhp project)
string(FIND "${project}" "[FILES]" at)
string(SUBSTRING "${project}" ${at} -1 listed)
file(GLOB pages RELATIVE ${SOURCE} ${SOURCE}/*.html)
foreach(page ${pages})
    if(NOT listed MATCHES "\n${page}\n")
        message(FATAL_ERROR "${SOURCE}/help.hhp does not list ${page} under [FILES]")
    endif()
endforeach()

execute_process(
    COMMAND ${CHMCMD} help.hhp
    WORKING_DIRECTORY ${STAGE}
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR out MATCHES "(Warning|Error):")
    message(FATAL_ERROR "chmcmd failed for ${SOURCE}:\n${out}")
endif()

file(READ ${STAGE}/${chm_name} magic LIMIT 4 HEX)
if(NOT magic STREQUAL "49545346")
    message(FATAL_ERROR "${STAGE}/${chm_name} is not a compiled help file")
endif()
get_filename_component(out_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
file(COPY_FILE ${STAGE}/${chm_name} ${OUTPUT})
