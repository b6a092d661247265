#include "app/game/pdn_commands.h"

char pdn_file_name[PDN_FILE_NAME_SIZE];
int select_game_choice = -1;
PdnNode** pdn_games = nullptr;
