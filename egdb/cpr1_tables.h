// The decoder tables of the catalog-coded format: 50 token catalogs, one run
// list for all of them, and the value maps that turn the four value classes
// of a block into results. Built once at start-up from the catalog designs:
// catalog 0 for long stretches of one class with single exceptions, the
// others the Tunstall words of fitted models of our databases' values.
#pragma once
#include "egdb/token_tables.h"

constexpr int CPR1_CATALOGS = 50;
constexpr int CPR1_RUN_LIST_BYTES = 9877;
constexpr int CPR1_MAX_RUNS = 5;

extern TokenTable cpr1_catalogs[CPR1_CATALOGS];
extern u8 cpr1_run_list[CPR1_RUN_LIST_BYTES];

// Entry m: the result of classes 0-3, the four 2-bit digits of m (class 0
// lowest) when they are all different, else EGDB_UNKNOWN for all four.
extern u8 permutation_table[256][4];
void init_permutation_table();

// Builds the catalogs and the permutation table once; 0, or 1 when the
// catalogs do not fit their run list.
int init_cpr1_tables();

// The positions each token of catalog c covers, as 32-bit entries.
const u32* cpr1_lengths32(int c);

// The shapes of the catalogs as designed, for the tests and the writer.
std::vector<TokenShape> cpr1_catalog_design();
