/*
 * Holds the board position and side to move that the game code shares; set_side_to_move also
 * notifies the toolbar.
 */
#include "app/game/game_state.h"

#include "app/hooks/ui_effects.h"

Position current_position = {START_BLACK, START_WHITE, 0};
Color side_to_move = WHITE;

void set_side_to_move(Color side) {
    side_to_move = side;
    ui_side_to_move_shown(side);
}

int generate_legal_moves(MoveList& list) {
    // Captures are compulsory, so other moves are generated only when there are none.
    if (gen_captures(current_position, list, side_to_move)) return (int)list.count;
    return gen_noncaptures(current_position, list, side_to_move);
}

void clear_current_position() { current_position = Position{0, 0, 0}; }
