// A whole file read into memory, for the tests that look at what was written.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<unsigned char> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The file's text with its line ends read as "\n": what is written in text
// mode ends its lines with "\r\n" on Windows.
inline std::string read_text_file(const std::filesystem::path& path) {
    std::string text = read_file(path);
    std::erase(text, '\r');
    return text;
}
