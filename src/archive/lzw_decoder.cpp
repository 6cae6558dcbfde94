// Placeholder until the decoder lands.
#include "archive/lzw.h"

uint16_t decodeLzwChunk(int16_t, uint8_t*, uint16_t) {
    return LZW_FAILED;
}
