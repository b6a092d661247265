# Copies the compiled help files (FROM/*.chm) into TO.
file(GLOB files ${FROM}/*.chm)
if(files)
    file(COPY ${files} DESTINATION ${TO})
endif()
