// The menu's check marks and grey states, each set from the state it shows,
// and the language's texts applied to the menu and the pane titles.
#pragma once
#include <windows.h>

void update_sound_menu();
void update_pondering_menu();
void update_invert_menu();
void update_square_numbers_menu();
void update_save_on_exit_menu();
void update_language_menu();
void update_book_menu();
// The book mode (BookMode) of a Book menu command.
UINT book_mode_of_command(UINT command);
void update_mode_menu();
void update_window_menu();
void update_analyze_menu();
void update_dxp_menu();
void update_clock_menu_items(bool running);
void check_time_menu(UINT selected_command);
void update_all_menus();

void translate_menu();
void translate_child_titles();
// A developer aid: the frame's menu written into the program log as the menu
// section of a language file, every popup and command with its text.
void write_menu_template();
