#include <gtest/gtest.h>

#include "engine/egdb_state.h"
#include "engine/hashtable.h"
#include "engine/options.h"

namespace {

TEST(EgdbState, HashtableSizeChangeReallocatesWithDatabasesDisabled) {
    char text[200] = "";
    set_wld_enable(0);
    set_hashtable_mb(2);
    egdb_update_state(text);
    EXPECT_EQ(egdb_reinit, 0u);
    EXPECT_EQ(egdb_state, EGDB_DISABLED);
    ASSERT_NE(hashtable, nullptr);
    EXPECT_EQ(hash_entries, 2u << 17);

    hash_store(HashKey{5, 77}, 10, 9, HASH_EXACT, 1);
    egdb_update_state(text);  // nothing changed: the table and its entries stay
    HashEntry copy;
    EXPECT_NE(hashtable_probe_key(HashKey{5, 77}, copy), nullptr);

    set_hashtable_mb(4);
    egdb_update_state(text);
    EXPECT_EQ(hash_entries, 4u << 17);
    EXPECT_EQ(hashtable_probe_key(HashKey{5, 77}, copy), nullptr);  // a new, empty table
    EXPECT_EQ(egdb_state, EGDB_DISABLED);
}

TEST(EgdbState, MtcChangeAloneLeavesTheHashtableAlone) {
    char text[200] = "";
    set_hashtable_mb(2);
    egdb_update_state(text);
    HashEntry* table = hashtable;
    i32 state = egdb_state;
    set_mtc_directory("D:\\mtc");
    EXPECT_EQ(mtc_reinit, 1u);
    egdb_update_state(text);
    EXPECT_EQ(mtc_reinit, 0u);
    EXPECT_EQ(hashtable, table);
    EXPECT_EQ(egdb_state, state);
}

}  // namespace
