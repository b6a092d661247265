/*
 * Works out the program folder, the data folder and the number of this running copy, and builds
 * the titles and log names from them. init_program_path sets program_path; init_paths_and_titles
 * or init_paths_in_folder sets program_data_path, takes an instance number and then calls
 * build_instance_names, which reads both. The results stay in global fixed-size buffers, and
 * folder paths keep their trailing separator so that file names can be appended directly.
 */
#include "app/paths/paths.h"

#include <cstdio>
#include <cstring>

#include "os/shell.h"

static const char* const APP_NAME = "Velmora International";
static const char* const ENGINE_SHORT_NAME = "Velmora";
static const char* const VERSION = "1.60b";

char program_path[PATH_SIZE];
char program_data_path[PATH_SIZE];
u32 instance_number;
char instance_suffix[16];
char app_title[64];
char engine_name[32];
char log_file_name[PATH_NAME_SIZE];
char egdb_log_name[PATH_NAME_SIZE];
u32 dxp_server_mode;
u8 ini_file_present;

static bool is_separator(char c) { return c == '\\' || c == '/'; }

// Appends sep + name to the folder in out and creates it. Returns 1 when the
// result would not fit.
static int append_folder(char* out, size_t size, const char* name) {
    size_t len = strlen(out);
    int n = snprintf(out + len, size - len, "%c%s", PATH_SEPARATOR, name);
    // snprintf returns the length the whole text would have had, so a value of size - len or more
    // means it was cut. No folder is created from a cut name.
    if (n < 0 || (size_t)n >= size - len) return 1;
    os_create_folder(out);  // a failure shows later, when the files cannot be written
    return 0;
}

int make_data_folder(const char* documents_folder, char out[PATH_SIZE]) {
    out[0] = 0;
    if (!documents_folder || !*documents_folder) return 1;
    // Measured before anything is created, so a folder too deep for the
    // buffers leaves no half-built tree behind.
    size_t need = strlen(documents_folder) + 1 + strlen("Brevanco") + 1 + strlen(APP_NAME) + 1;
    // need counts the trailing separator but not the NUL, so a value equal to PATH_SIZE is refused
    // too. The names and separators add 32 characters: a documents folder of 227 gives 259 and
    // fits, one of 228 does not.
    if (need >= PATH_SIZE) return 1;
    snprintf(out, PATH_SIZE, "%s", documents_folder);
    // The outer folder is created before the one inside it. The results can be ignored because the
    // length was checked above.
    append_folder(out, PATH_SIZE, "Brevanco");
    append_folder(out, PATH_SIZE, APP_NAME);
    size_t len = strlen(out);
    out[len] = PATH_SEPARATOR;
    out[len + 1] = 0;
    return 0;
}

// Copy 0 has no suffix and logs to egdb.log, copy 2 to egdb[2].log, so running copies do not share
// a log. The names are stored, so this must run again after the data folder or the number changes.
void build_instance_names() {
    if (instance_number > 0)
        snprintf(instance_suffix, sizeof instance_suffix, "[%u]", instance_number);
    else
        instance_suffix[0] = 0;
    snprintf(log_file_name, sizeof log_file_name, "%s%s%s.log", program_data_path, ENGINE_SHORT_NAME,
             instance_suffix);
    snprintf(egdb_log_name, sizeof egdb_log_name, "%segdb%s.log", program_data_path, instance_suffix);
    snprintf(app_title, sizeof app_title, "%s%s%s %s", APP_NAME, "(x64)", instance_suffix, VERSION);
    snprintf(engine_name, sizeof engine_name, "%s%s %s", ENGINE_SHORT_NAME, instance_suffix, VERSION);
}

// The first number whose lock nobody holds. A system that cannot create locks
// at all, or a hundred running copies, leave this copy as instance 0.
static u32 take_instance_number() {
    for (u32 n = 0; n < MAX_INSTANCES; ++n) {
        char name[64];
        // All copies must build the same lock names, or they would not see each other's numbers.
        snprintf(name, sizeof name, "%s_sem%u", APP_NAME, n);
        InstanceLock lock = os_create_instance_lock(name);
        if (lock == INSTANCE_LOCK_FAILED) return 0;
        if (lock == INSTANCE_LOCK_CREATED) return n;
    }
    return 0;
}

void init_paths_and_titles() {
    instance_number = 0;
    // Stays empty when the documents folder cannot be found or is too long; the log names are then
    // relative to the current folder.
    program_data_path[0] = 0;
    instance_suffix[0] = 0;
    char documents[PATH_SIZE];
    if (os_documents_folder(documents, sizeof documents) == 0) make_data_folder(documents, program_data_path);
    instance_number = take_instance_number();
    build_instance_names();
}

void init_paths_in_folder(const char* data_folder) {
    snprintf(program_data_path, sizeof program_data_path, "%s", data_folder);
    instance_suffix[0] = 0;
    instance_number = take_instance_number();
    build_instance_names();
}

int split_directory(const char* path, char* out, size_t size) {
    if (size) out[0] = 0;
    const char* last = nullptr;
    for (const char* p = path; *p; ++p)
        if (is_separator(*p)) last = p;
    if (!last) return 1;
    // The separator is included: for "dir/app" the length is 4 and out becomes "dir/". A length
    // equal to size is refused because the NUL needs a place.
    size_t len = (size_t)(last - path) + 1;
    if (len >= size) return 1;
    memcpy(out, path, len);
    out[len] = 0;
    return 0;
}

// Whole folder names only: "DebugTools" or "MyReleases" are ordinary folders.
static bool has_developer_folder(const char* folder) {
    const char* start = folder;
    for (const char* p = folder;; ++p) {
        // The NUL is handled like a separator, so a last name without a separator after it is also
        // tested.
        if (*p == 0 || is_separator(*p)) {
            size_t len = (size_t)(p - start);
            // The length is compared first, which makes the match whole-name and keeps memcmp
            // inside the name. Upper and lower case differ.
            if ((len == 7 && memcmp(start, "Release", 7) == 0) || (len == 5 && memcmp(start, "Debug", 5) == 0))
                return true;
            if (*p == 0) return false;
            start = p + 1;
        }
    }
}

void program_folder_rule(const char* program_file, char program_folder[PATH_SIZE], bool* change_folder) {
    *change_folder = false;
    if (split_directory(program_file, program_folder, PATH_SIZE) != 0) return;
    if (has_developer_folder(program_folder)) {
        // Replaces the folder that was split off above, so later names are built relative to the
        // current folder.
        snprintf(program_folder, PATH_SIZE, ".%c", PATH_SEPARATOR);
        return;
    }
    *change_folder = true;
}

void init_program_path(char program_file[PATH_SIZE]) {
    // An empty name has no separator, so program_path becomes empty and the current folder is left
    // alone.
    if (os_program_file_name(program_file, PATH_SIZE) != 0) program_file[0] = 0;
    bool change_folder = false;
    program_folder_rule(program_file, program_path, &change_folder);
    if (change_folder) os_set_current_folder(program_path);
}

bool command_line_has_server_switch(const char* command_line) {
    return command_line && strstr(command_line, "-s") != nullptr;
}

void init_dxp_server_mode(const char* command_line) {
    // Without the switch the mode keeps the value it had; it is not cleared.
    if (command_line_has_server_switch(command_line)) dxp_server_mode = 1;
}

bool file_exists(const char* name) { return name && os_file_exists(name); }

bool ini_file_exists() {
    char name[PATH_NAME_SIZE];
    snprintf(name, sizeof name, "%svelmora.ini", program_data_path);
    return file_exists(name);
}

bool path_exists(const char* name) { return name && os_path_exists(name); }
