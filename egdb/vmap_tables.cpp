/*
 * Turns the fixed model constants into the token tables of the format. vmap_table_design lists the
 * shapes of all tables one after another, build lays that list out and points vmap_tables at the
 * resulting rows, and init_vmap_tables runs build on its first call and keeps the result. Until
 * then the tables hold only zeros and null pointers, so that call has to come before vmap_tables,
 * vmap_run_list or vmap_lengths32 is read.
 */
#include "egdb/vmap_tables.h"

TokenTable vmap_tables[VMAP_TABLES];
u8 vmap_run_list[VMAP_RUN_LIST_BYTES];

static u16 run_length[VMAP_TABLES][256], run_offset[VMAP_TABLES][256];
static u32 lengths32[VMAP_TABLES][256];

// Fitted by egdb_token_models --clusters 29 on the values of our 4- and
// 5-piece databases; data of the format, never to change.
static const TokenModel models[VMAP_TABLES - 1] = {
    {{590410, 406918, 2672}, {633739, 470417, 10573}},
    {{554417, 436757, 8825}, {714675, 639488, 72955}},
    {{861832, 132616, 5552}, {904295, 400323, 56523}},
    {{692581, 272703, 34716}, {930602, 861010, 171191}},
    {{792422, 200846, 6732}, {881824, 549817, 158745}},
    {{999325, 580, 96}, {999502, 253538, 60601}},
    {{974191, 23248, 2561}, {980104, 212439, 95345}},
    {{994564, 5057, 379}, {995655, 154224, 61254}},
    {{757829, 190584, 51588}, {870002, 507980, 608348}},
    {{758008, 226549, 15443}, {805904, 387765, 60337}},
    {{997332, 2458, 210}, {997814, 130995, 68125}},
    {{636611, 308744, 54645}, {662594, 359782, 133383}},
    {{824740, 163451, 11809}, {853156, 303713, 54512}},
    {{950563, 39693, 9744}, {955150, 127367, 61935}},
    {{876089, 112081, 11830}, {889993, 218004, 66663}},
    {{907332, 76622, 16047}, {917682, 199405, 64543}},
    {{546230, 396419, 57351}, {782501, 710062, 471219}},
    {{517238, 467043, 15719}, {553563, 507492, 52410}},
    {{661805, 329196, 8998}, {806680, 620267, 129096}},
    {{925780, 60063, 14158}, {936690, 206070, 89234}},
    {{927838, 67375, 4787}, {959791, 470349, 150595}},
    {{991215, 7910, 876}, {992619, 128905, 63233}},
    {{550800, 404289, 44911}, {556278, 411839, 154728}},
    {{999839, 152, 9}, {999845, 5903, 2778}},
    {{986271, 12241, 1488}, {988106, 117634, 75621}},
    {{705896, 285558, 8546}, {738025, 364413, 38148}},
    {{864175, 125669, 10156}, {929523, 551226, 184112}},
    {{965964, 30838, 3198}, {969768, 124782, 44830}},
    {{999288, 649, 62}, {999612, 458655, 30531}},
};

// The order is part of the format: shape t * 256 + x becomes token x of table t. The sparse table
// gives table 0 its 12 + 2 * 118 + 8 = 256 shapes and model i gives table i + 1, which makes 30 *
// 256 = 7,680 shapes in all.
std::vector<TokenShape> vmap_table_design() {
    std::vector<TokenShape> all = token_sparse_table();
    for (const TokenModel& m : models) {
        std::vector<TokenShape> c = token_model_table(m, VMAP_MAX_RUNS, 3, VMAP_LONGEST_RUN);
        all.insert(all.end(), c.begin(), c.end());
    }
    return all;
}

static int build() {
    // The terminator 6 lies just above the value classes 0-5, so it cannot be mistaken for one.
    // Both arrays are filled as one flat sequence, row after row.
    if (token_layout(vmap_table_design(), 6, vmap_run_list, VMAP_RUN_LIST_BYTES, &run_length[0][0], &run_offset[0][0]))
        return 1;
    for (int t = 0; t < VMAP_TABLES; ++t) {
        vmap_tables[t] = TokenTable{run_length[t], run_offset[t]};
        for (int x = 0; x < 256; ++x) lengths32[t][x] = run_length[t][x];
    }
    return 0;
}

int init_vmap_tables() {
    static int result = build();
    return result;
}

const u32* vmap_lengths32(int t) { return lengths32[t]; }
