// Named binary values under the program's key in the user's store: the
// registry on Windows, a process-local table elsewhere.
#pragma once
#include <cstdint>

constexpr uint32_t STORE_TYPE_BINARY = 3;  // the registry's REG_BINARY
constexpr uint32_t STORE_TYPE_STRING = 1;  // REG_SZ, for tests of foreign values
constexpr int STORE_NO_KEY = 1;
constexpr int STORE_NO_VALUE = 2;  // missing, or longer than the room given

// Changes the key below the user's root (tests use their own).
void settings_store_set_key(const char* subkey);
const char* settings_store_key();

// Reads without creating the key, so a first start writes nothing. size and
// type receive the value's length and registry type.
int settings_store_read(const char* name, void* buffer, uint32_t capacity, uint32_t* size, uint32_t* type);
// Creates the key when needed.
int settings_store_write(const char* name, const void* data, uint32_t size, uint32_t type);
// Removes the key with its values; 0 also when it did not exist.
int settings_store_delete_key();
// True when the key exists.
bool settings_store_key_exists();
