#include "engine/weights.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/log.h"
#include "engine/cpu_features.h"
#include "engine/eval.h"

int load_weights() { return load_weights_file("weights.bin"); }

int load_weights_file(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        log_printf("Cannot open %s for reading\n", path);
        return 1;
    }
    // Read aside first: a refused file must leave the weights in use alone.
    auto image = std::make_unique<WeightsImage>();
    size_t got = fread(image.get(), 1, sizeof(WeightsImage), f);
    // A file of the wrong length is some other file or a damaged one; using
    // it would evaluate with zeros or shifted tables, so it is refused.
    bool longer = got == sizeof(WeightsImage) && fgetc(f) != EOF;
    fclose(f);
    if (got != sizeof(WeightsImage) || longer) {
        log_printf("%s is not a weights file of %ld bytes\n", path, WEIGHTS_FILE_SIZE);
        return 1;
    }
    memcpy(&weights, image.get(), sizeof(WeightsImage));
    detect_fast_bmi2();
    init_eval_tables();
    return 0;
}

int save_weights_file(const char* path, const WeightsImage& image) {
    FILE* f = fopen(path, "wb");
    if (!f) return 1;
    size_t put = fwrite(&image, 1, sizeof image, f);
    int closed = fclose(f);
    return put == sizeof image && closed == 0 ? 0 : 1;
}
