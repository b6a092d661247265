// The window layer's answers to what engine control, the game model and the
// settings ask of the windows: status text, message boxes, sound, board
// redraws, framed squares, toolbar images, menu states, the Game pane, the
// shell and the PDN file dialog.
#pragma once

void install_window_hooks();
