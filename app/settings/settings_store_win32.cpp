// The settings records as binary values of the current user's registry key.
#include <windows.h>

#include <string>

#include "app/settings/settings_store.h"

static std::string current_key = "Software\\Brevanco\\Velmora International";

void settings_store_set_key(const char* subkey) { current_key = subkey; }
const char* settings_store_key() { return current_key.c_str(); }

int settings_store_read(const char* name, void* buffer, uint32_t capacity, uint32_t* size, uint32_t* type) {
    HKEY key;
    // Read-only open: a first start must not create the key.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, current_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return STORE_NO_KEY;
    // On entry got tells the registry how much room the buffer has; on return it holds the length
    // of the value, even when that was too long to copy.
    DWORD got = capacity, kind = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &kind, static_cast<BYTE*>(buffer), &got);
    RegCloseKey(key);
    *size = got;
    *type = kind;
    // A missing value and one larger than the buffer both end as STORE_NO_VALUE.
    return rc == ERROR_SUCCESS ? 0 : STORE_NO_VALUE;
}

int settings_store_write(const char* name, const void* data, uint32_t size, uint32_t type) {
    HKEY key;
    DWORD disposition;
    char key_class[] = "Vm_key";
    // This call opens the key when it already exists and creates it otherwise, so disposition is
    // not looked at.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, current_key.c_str(), 0, key_class, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        return 1;
    LONG rc = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 0 : 1;
}

int settings_store_delete_key() {
    LONG rc = RegDeleteKeyA(HKEY_CURRENT_USER, current_key.c_str());
    // A key that was not there counts as deleted, so a second call in a row also returns 0.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : 1;
}

bool settings_store_key_exists() {
    HKEY key;
    // Opening, unlike creating, leaves the registry unchanged when the key is absent.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, current_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}
