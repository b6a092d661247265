// Reads a PDN file, replays every game against the move generator and prints
// the number of games, moves and unplayable moves with the speed; can write
// the games back with the program's writers, generate a file of random legal
// games for testing, and list the tokens of a file or the nodes of its games.
//
//   pdntool read FILE [-whole] [-w OUT] [-c OUT]
//       -whole  split the whole text into node lists at once (as Analyze PDN
//               does) instead of one game at a time from the index (as Load)
//       -w OUT  write every game in the file form, one move per line
//       -c OUT  write every replayed game in the compact form of Save
//   pdntool generate FILE GAMES [SEED]
//   pdntool tokens FILE     every token of the file, one line each
//   pdntool games FILE      every node of the file's games, one line each
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/game/fen_read.h"
#include "app/game/game_history.h"
#include "app/game/pdn_commands.h"
#include "app/game/pdn_dump.h"
#include "app/game/pdn_read.h"
#include "app/game/pdn_replay.h"
#include "app/game/pdn_write.h"
#include "engine/movegen.h"

struct ReplayCounts {
    long long games = 0;
    long long moves = 0;       // move and FEN nodes played
    long long unplayable = 0;  // games whose replay stopped at a node it could not play
};

static void replay_nodes(PdnNode* game, ReplayCounts& counts) {
    GameHistoryEntry entry;
    PdnNode* node = game_start_position(game, entry);
    ++counts.games;
    while (node) {
        int played = 0;
        PdnNode* next = next_move_node(node, entry, &played);
        if (!played) {
            ++counts.unplayable;
            break;
        }
        ++counts.moves;
        node = next;
    }
}

static void write_compact(FILE* out, PdnNode* game) {
    if (!out) return;
    replay_game_into_history(game);
    std::string text;
    game_to_pdn_text(text, "", "", "", "", "*", "\n");
    std::fwrite(text.data(), 1, text.size(), out);
}

static int read_command(int argc, char** argv) {
    const char* name = argv[2];
    bool whole = false;
    const char* file_out = nullptr;
    const char* compact_out = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-whole"))
            whole = true;
        else if (!std::strcmp(argv[i], "-w") && i + 1 < argc)
            file_out = argv[++i];
        else if (!std::strcmp(argv[i], "-c") && i + 1 < argc)
            compact_out = argv[++i];
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    FILE* fo = file_out ? std::fopen(file_out, "w") : nullptr;
    FILE* co = compact_out ? std::fopen(compact_out, "w") : nullptr;
    if ((file_out && !fo) || (compact_out && !co)) {
        std::fprintf(stderr, "cannot open the output file\n");
        return 1;
    }
    ReplayCounts counts;
    auto start = std::chrono::steady_clock::now();
    if (whole) {
        PdnNode** games = nullptr;
        int rc = read_pdn_file(name, &games);
        if (rc != READ_PDN_OK) {
            std::fprintf(stderr, "read_pdn_file %s: code %d\n", name, rc);
            return 1;
        }
        for (PdnNode** g = games; *g; ++g) {
            replay_nodes(*g, counts);
            if (fo) write_pdn_game(fo, *g, 0);
            write_compact(co, *g);
        }
        free_pdn_games(games);
    } else {
        char* text = nullptr;
        PdnOffsets offsets;
        int rc = index_pdn_file(name, &text, &offsets);
        if (rc != READ_PDN_OK) {
            std::fprintf(stderr, "index_pdn_file %s: code %d\n", name, rc);
            return 1;
        }
        for (u32 i = 0; i < offsets.count; ++i) {
            PdnNode* game = parse_one_game(text + offsets.offsets[i]);
            replay_nodes(game, counts);
            if (fo) write_pdn_game(fo, game, 0);
            write_compact(co, game);
            free_pdn_game(game);
        }
        free_pdn_offsets(&offsets);
        std::free(text);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (fo) std::fclose(fo);
    if (co) std::fclose(co);
    std::printf("games %lld, moves %lld, unplayable %lld, %.3f s, %.0f games/s\n", counts.games, counts.moves,
                counts.unplayable, seconds, seconds > 0 ? counts.games / seconds : 0.0);
    return 0;
}

// A random legal game into the history: from the start or a random position,
// random moves, now and then a set-up position after a move.
static void random_game() {
    if (rand() % 4 == 0) {
        Position p;
        do p = random_position(4 + rand() % 30);
        while (!fen_position_acceptable(p));
        set_game_start_position(p, rand() % 2 ? WHITE : BLACK);
    } else {
        set_game_start_position(start_position(), WHITE);
    }
    int plies = 20 + rand() % 180;
    for (int ply = 0; ply < plies && game_history_length < GAME_HISTORY_SIZE; ++ply) {
        const GameHistoryEntry e = game_history[game_history_current - 1];
        if (ply > 0 && rand() % 200 == 0) {
            Position p;
            do p = random_position(2 + rand() % 20);
            while (!fen_position_acceptable(p));
            addto_game_history(p, rand() % 2 ? WHITE : BLACK, 1);
            continue;
        }
        MoveList list;
        int n = gen_legal_moves(e.position, list, e.side);
        if (!n) break;
        addto_game_history(list.moves[rand() % n], e.side == WHITE ? BLACK : WHITE, 0);
    }
}

static int generate_command(int argc, char** argv) {
    const char* name = argv[2];
    long long games = std::atoll(argv[3]);
    srand(argc > 4 ? (unsigned)std::atoi(argv[4]) : 1u);
    FILE* f = std::fopen(name, "w");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", name);
        return 1;
    }
    static const char* results[] = {"*", "2-0", "0-2", "1-1"};
    std::string text;
    char event[32];
    for (long long g = 0; g < games; ++g) {
        random_game();
        std::snprintf(event, sizeof event, "Random %lld", g + 1);
        game_to_pdn_text(text, event, "2026.12.18", "Black", "White", results[rand() % 4], "\n");
        std::fwrite(text.data(), 1, text.size(), f);
    }
    std::fclose(f);
    std::printf("wrote %lld games to %s\n", games, name);
    return 0;
}

static int games_command(const char* name) {
    PdnNode** games = nullptr;
    int rc = read_pdn_file(name, &games);
    if (rc != READ_PDN_OK) {
        std::fprintf(stderr, "read_pdn_file %s: code %d\n", name, rc);
        return 1;
    }
    dump_pdn_games(games, stdout);
    free_pdn_games(games);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && !std::strcmp(argv[1], "read")) return read_command(argc, argv);
    if (argc >= 4 && !std::strcmp(argv[1], "generate")) return generate_command(argc, argv);
    if (argc == 3 && !std::strcmp(argv[1], "tokens")) return dump_pdn_tokens(argv[2], stdout);
    if (argc == 3 && !std::strcmp(argv[1], "games")) return games_command(argv[2]);
    std::fprintf(stderr,
                 "usage: pdntool read FILE [-whole] [-w OUT] [-c OUT]\n"
                 "       pdntool generate FILE GAMES [SEED]\n"
                 "       pdntool tokens FILE\n"
                 "       pdntool games FILE\n");
    return 2;
}
