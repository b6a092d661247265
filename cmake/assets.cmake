# The board bitmaps, toolbar strip, icon and start sound, drawn at build time
# into ${CMAKE_BINARY_DIR}/assets by tools/make_assets.cpp. The generator runs on
# the build machine, so a cross build compiles it with the host's compiler.
set(VELMORA_ASSET_DIR ${CMAKE_BINARY_DIR}/assets)
set(VELMORA_ASSET_FILES
    Bcheck.bmp Bking.bmp Wcheck.bmp Wking.bmp Bsquare.bmp Wsquare.bmp
    toolbar.bmp velmora.ico start.wav)
list(TRANSFORM VELMORA_ASSET_FILES PREPEND ${VELMORA_ASSET_DIR}/ OUTPUT_VARIABLE velmora_asset_paths)

set(velmora_asset_source ${CMAKE_SOURCE_DIR}/tools/make_assets.cpp)
# Fused multiply-adds round differently: keep them out so every machine draws
# the same bytes.
target_compile_options(make_assets PRIVATE -ffp-contract=off)
if(CMAKE_CROSSCOMPILING)
    find_program(VELMORA_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    set(velmora_asset_tool ${CMAKE_BINARY_DIR}/host/make_assets)
    add_custom_command(
        OUTPUT ${velmora_asset_tool}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
        COMMAND ${VELMORA_HOST_CXX} -std=c++20 -O2 -ffp-contract=off -o ${velmora_asset_tool} ${velmora_asset_source}
        DEPENDS ${velmora_asset_source}
        COMMENT "Building the asset generator for the build machine"
        VERBATIM)
    set(velmora_asset_depends ${velmora_asset_tool})
else()
    set(velmora_asset_tool $<TARGET_FILE:make_assets>)
    set(velmora_asset_depends make_assets)
endif()

add_custom_command(
    OUTPUT ${velmora_asset_paths}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_ASSET_DIR}
    COMMAND ${velmora_asset_tool} ${VELMORA_ASSET_DIR}
    DEPENDS ${velmora_asset_depends}
    COMMENT "Drawing the board bitmaps, toolbar, icon and start sound"
    VERBATIM)
add_custom_target(assets ALL DEPENDS ${velmora_asset_paths})
