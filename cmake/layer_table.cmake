# The program's layers, lowest first: each entry is a layer's name and the
# source folders it owns. A file may include headers of its own layer and of
# the layers before it, never of a later one. Folders not listed (tools, tests
# of the top layer, bench, fuzz) sit above every layer; tests/<folder> belongs
# to the layer of <folder>, and the tests' helper library tests/support to the
# lowest.
set(VELMORA_LAYERS os base egdb engine app dxp control ui)
set(VELMORA_LAYER_os_FOLDERS os)
set(VELMORA_LAYER_base_FOLDERS base)
set(VELMORA_LAYER_egdb_FOLDERS egdb)
set(VELMORA_LAYER_engine_FOLDERS engine)
set(VELMORA_LAYER_app_FOLDERS app/hooks app/paths app/settings app/lang app/game app/res)
set(VELMORA_LAYER_dxp_FOLDERS dxp)
set(VELMORA_LAYER_control_FOLDERS app/control)
set(VELMORA_LAYER_ui_FOLDERS app/ui)
