/*
 * Defines the one weights image, zeroed by static storage until loaded.
 */
#include "engine/weights_image.h"

WeightsImage weights;
