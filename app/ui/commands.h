// The frame's command table: every menu command, accelerator and toolbar
// button turned into the operation it names, each checking its own
// preconditions (a command can arrive by accelerator, toolbar or posted
// message as well as from an enabled menu item).
#pragma once
#include <windows.h>

void frame_command(UINT id);
