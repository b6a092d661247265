// A folder of one test's own under the system's temporary folder: made new
// and empty, and removed with everything in it when the record goes. A random
// part of its name keeps apart the tests that run at once, from this checkout
// or another.
#pragma once
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

struct TemporaryFolder {
    std::filesystem::path path;

    explicit TemporaryFolder(const std::string& prefix = "velmora_test") {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path p = base / (prefix + "_" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(p, ec)) {
                path = p;
                return;
            }
        }
        throw std::runtime_error("cannot make a folder in " + base.string());
    }
    ~TemporaryFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // A file of the folder, as the program's functions take a name.
    std::string file(const std::string& name) const { return (path / name).string(); }
    // The folder's name ending with a separator, as the program keeps folders.
    std::string folder() const { return (path / "").string(); }
};
