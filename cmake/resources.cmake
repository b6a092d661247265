# The resource script compiled with windres into an object library; a program
# (or a test) links velmora_resources to carry the menu, accelerators, string
# table, icon and bitmaps. The pictures are found on the include path in the
# asset folder, so they are drawn first.
enable_language(RC)
file(GLOB velmora_rc_parts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/res/*.rc ${CMAKE_SOURCE_DIR}/app/res/*.inc
     ${CMAKE_SOURCE_DIR}/app/res/*.h)
add_library(velmora_resources OBJECT ${CMAKE_SOURCE_DIR}/app/res/velmora.rc)
target_include_directories(velmora_resources PRIVATE ${CMAKE_SOURCE_DIR}/app/res ${VELMORA_ASSET_DIR})
set_source_files_properties(${CMAKE_SOURCE_DIR}/app/res/velmora.rc PROPERTIES
    OBJECT_DEPENDS "${velmora_asset_paths};${velmora_rc_parts}")
add_dependencies(velmora_resources assets)
