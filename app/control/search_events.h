// The engine's searches as the GUI thread meets them: the 50 ms timer's poll
// that learns of a finished search, search_done's decision carried out, and
// a move the user made on the board (which may play a held ponder result or
// turn the ponder search into the normal one).
#pragma once
#include "app/control/search_done.h"

constexpr u32 AFTER_USER_MOVE_PAUSE_MS = 150;

// Shows the running search's line and, once its result is ready, finishes it.
void poll_search();
// What follows a finished search, as search_done decided it.
void carry_out(SearchDoneAction action);
// After the user's move became the current position.
void after_user_move();
// The engine's answer to the opponent's move, now the current position: the
// ponder search on it becomes the normal one, a held ponder result on it is
// played at once, otherwise a search starts (true then).
bool answer_opponents_move();
