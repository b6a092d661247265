// The token tables of the value-mapped format: 30 tables of six value
// classes, one run list for all of them in which every chain of runs ends
// with a byte 6. Built once at start-up: table 0 for long stretches of one
// class with single exceptions, the others the Tunstall words of fitted
// models of our databases' values.
#pragma once
#include "egdb/token_tables.h"

constexpr int VMAP_TABLES = 30;
constexpr int VMAP_RUN_LIST_BYTES = 13523;
constexpr int VMAP_MAX_RUNS = 7;
constexpr int VMAP_LONGEST_RUN = 15871;

extern TokenTable vmap_tables[VMAP_TABLES];
extern u8 vmap_run_list[VMAP_RUN_LIST_BYTES];

// Builds the tables once; 0, or 1 when they do not fit their run list.
int init_vmap_tables();

// The positions each token of table t covers, as 32-bit entries.
const u32* vmap_lengths32(int t);

std::vector<TokenShape> vmap_table_design();
