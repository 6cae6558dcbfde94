// Feeding pieces of any length to the sum of whole words.
#include "archive/file_sum.h"

#include "archive/byte_order.h"

void startFileSum(FileSum* sum) {
    sum->plain = 0;
    sum->weighted = 0;
    sum->pending = 0;
    sum->pendingCount = 0;
}

void addToFileSum(FileSum* sum, const uint8_t* bytes, uint16_t count) {
    // Pieces are 16,384 bytes but the last, so a word is split only by a short read.
    while (sum->pendingCount != 0 && count != 0) {
        sum->pending |= (uint32_t)*bytes << (8 * sum->pendingCount);
        ++bytes;
        --count;
        if (++sum->pendingCount == 4) {
            uint8_t word[4];
            writeLe32(word, sum->pending);
            addFileSumWords(sum, word, 1);
            sum->pending = 0;
            sum->pendingCount = 0;
        }
    }
    uint16_t words = count / 4;
    addFileSumWords(sum, bytes, words);
    bytes += 4u * words;
    for (uint16_t i = 0; i < count % 4; ++i) {
        sum->pending |= (uint32_t)bytes[i] << (8 * i);
        ++sum->pendingCount;
    }
}

void finishFileSum(FileSum* sum) {
    if (sum->pendingCount == 0) {
        return;
    }
    uint8_t word[4];
    writeLe32(word, sum->pending);
    addFileSumWords(sum, word, 1);
    sum->pending = 0;
    sum->pendingCount = 0;
}
