// Writes a weights file of hand-chosen scalar weights and empty pattern
// tables: material-sound play until trained weights replace it.
//   make_weights [output]   (default data/weights.bin)
#include <cstdio>
#include <memory>

#include "engine/weights.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "data/weights.bin";
    auto image = std::make_unique<WeightsImage>();  // pattern tables all zero
    i16* s = image->scalar_weights;
    // The tapered value of a term is weight * count / 50, so 5000 is 100
    // points for each man ahead.
    s[MEN_OPENING] = 5000;
    s[MEN_ENDING] = 5000;
    // A first king is worth about three men, and more when men are few.
    s[HAS_KING_OPENING] = 14000;
    s[HAS_KING_ENDING] = 16000;
    s[EXTRA_KINGS_OPENING] = 10000;
    s[EXTRA_KINGS_ENDING] = 12000;
    // Advancing men: a little in the opening, more once promotion is near.
    s[TEMPO_OPENING] = 100;
    s[TEMPO_ENDING] = 300;
    // Men spread over both wings keep their options.
    s[BALANCE_OPENING] = 60;
    s[BALANCE_ENDING] = 20;
    if (save_weights_file(path, *image) != 0) {
        fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    printf("wrote %s (%ld bytes)\n", path, WEIGHTS_FILE_SIZE);
    return 0;
}
