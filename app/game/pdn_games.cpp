/*
 * Defines the one shared list of games, null at start-up.
 */
#include "app/game/pdn_games.h"

PdnNode** pdn_games = nullptr;
