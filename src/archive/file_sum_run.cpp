// addFileSumWords (archive/file_sum.h): the reference, and the host's. Two dependent additions
// per word; the host compiler keeps both sums in registers.
#include "archive/byte_order.h"
#include "archive/file_sum.h"

void addFileSumWords(FileSum* sum, const uint8_t* words, uint16_t wordCount) {
    uint64_t plain = sum->plain;
    uint64_t weighted = sum->weighted;
    for (uint16_t i = 0; i < wordCount; ++i) {
        plain += readLe32(words + 4u * i);
        weighted += plain;
    }
    sum->plain = plain;
    sum->weighted = weighted;
}
