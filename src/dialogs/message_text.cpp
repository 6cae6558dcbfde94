// Reading the message text line by line through its window (message_text.h).
#include "dialogs/message_text.h"

void openMessageText(MessageText* text, const FarBlock* block, uint16_t size) {
    text->block = block;
    text->size = block->place == 0 ? (int16_t)0
                                   : (int16_t)(size > MESSAGE_TEXT_MAX_SIZE
                                                   ? (uint16_t)MESSAGE_TEXT_MAX_SIZE
                                                   : size);
    // The size is already 0 to 32,767 here, so a block size below it also fits the signed type.
    if (block->size < (uint16_t)text->size) {
        text->size = (int16_t)block->size;
    }
    // With length 0 the first messageByte misses at any offset and fills the window.
    text->start = 0;
    text->length = 0;
}

void moveMessageWindow(MessageText* text, int16_t offset) {
    int16_t left = (int16_t)(text->size - offset);
    text->start = offset;
    // Near the end the window is shorter: offset 512 of a 600-byte text leaves 88 bytes.
    text->length = left < (int16_t)MESSAGE_TEXT_WINDOW ? left : (int16_t)MESSAGE_TEXT_WINDOW;
    dosFarGet(text->block, (uint16_t)offset, text->window, (uint16_t)text->length);
}

int16_t messageLineEnd(MessageText* text, int16_t offset) {
    int16_t size = text->size;
    // The bound is tested first because messageByte needs an offset below the size.
    while (offset < size && messageByte(text, offset) != 0) {
        ++offset;
    }
    return offset;
}

int16_t nextMessageLine(MessageText* text, int16_t offset) {
    int16_t end = messageLineEnd(text, offset);
    // A NUL as the last byte also gives the size, so scans stop there.
    return end < text->size ? (int16_t)(end + 1) : text->size;
}

bool isSectionLine(MessageText* text, int16_t offset) {
    return messageByte(text, offset) == MESSAGE_SECTION_MARK;
}
