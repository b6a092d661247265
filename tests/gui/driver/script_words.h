// Splits a driver script line into words: blanks separate them, double quotes
// group a word that may hold blanks, and C escapes (\r \n \t \" \\ \xHH) stand
// for the characters tests compare against. Also the reverse, for printing.
#pragma once
#include <string>
#include <vector>

// Returns false (with the reason in error) for an unclosed quote or a bad escape.
bool split_script_line(const std::string& line, std::vector<std::string>& words, std::string& error);

// The text with control characters, quotes and backslashes written as escapes.
std::string escape_text(const std::string& text);
