// Weights files: reading "weights.bin" whole into the image the evaluation
// reads at start-up, and writing an image as a file.
#pragma once
#include "engine/weights_image.h"

// Reads "weights.bin" from the current folder; 0 on success, 1 when the file
// cannot be read or is not exactly WEIGHTS_FILE_SIZE bytes (logged). On
// success it also chooses the PEXT path and builds the index tables.
int load_weights();
int load_weights_file(const char* path);

// Writes the image as a weights file; 0 on success.
int save_weights_file(const char* path, const WeightsImage& image);
