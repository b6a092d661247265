// Elsewhere than Windows the store lives in the process: enough for the tests
// and the tools, which must never find a user's real options.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/settings/settings_store.h"

struct StoredValue {
    uint32_t type;
    std::vector<unsigned char> bytes;
};

static std::string current_key = "Software\\Brevanco\\Velmora International";
static std::map<std::string, std::map<std::string, StoredValue>> keys;

// A new key name affects only later calls; values already written stay under the old one.
void settings_store_set_key(const char* subkey) { current_key = subkey; }
const char* settings_store_key() { return current_key.c_str(); }

int settings_store_read(const char* name, void* buffer, uint32_t capacity, uint32_t* size, uint32_t* type) {
    // The lookup uses find because indexing the map would create the key, and
    // settings_store_key_exists would then be true after a mere read.
    auto key = keys.find(current_key);
    if (key == keys.end()) return STORE_NO_KEY;
    auto value = key->second.find(name);
    if (value == key->second.end()) return STORE_NO_VALUE;
    const StoredValue& v = value->second;
    *size = (uint32_t)v.bytes.size();
    *type = v.type;
    // Size and type are already set here, so the caller learns the length of a value too long for
    // its buffer although no byte is copied.
    if (v.bytes.size() > capacity) return STORE_NO_VALUE;
    if (!v.bytes.empty()) std::memcpy(buffer, v.bytes.data(), v.bytes.size());
    return 0;
}

int settings_store_write(const char* name, const void* data, uint32_t size, uint32_t type) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Indexing creates the key on the first write, and the assignment replaces an earlier value
    // whole, its type included.
    keys[current_key][name] = StoredValue{type, std::vector<unsigned char>(p, p + size)};
    return 0;
}

int settings_store_delete_key() {
    keys.erase(current_key);
    return 0;
}

bool settings_store_key_exists() { return keys.count(current_key) != 0; }
