/*
 * Fixes the picture's path at compile time from PICTURE_PATH.
 */
#include "picture.hpp"

// Being const, it has external linkage only if declared extern beforehand.
const char* const picture_path = PICTURE_PATH;
