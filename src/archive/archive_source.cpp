// The source record's reads, the fault texts, and the source over memory.
#include "archive/archive_source.h"

#include <string.h>

// Clearing the fault matters because noteArchiveFault keeps whatever is already noted: a cursor
// reused without this call would hide a new fault behind the old one. Only the source's address is
// stored, so the source must outlive the cursor.
void startArchiveCursor(ArchiveCursor* cursor, const ArchiveSource* source, uint32_t offset) {
    cursor->source = source;
    cursor->offset = offset;
    cursor->fault.kind = ARCHIVE_SOUND;
    cursor->fault.offset = 0;
}

uint16_t readArchiveBytes(const ArchiveSource* source, uint32_t offset, uint8_t* buffer,
                          uint16_t length) {
    // Must come before the subtraction below, which would wrap for an offset past the end.
    if (offset >= source->size) {
        return 0;
    }
    // Compares the bytes left, since offset + length could overflow 32 bits. With size 10, offset
    // 8 and length 4, 2 bytes are left and length becomes 2; the cast loses nothing, as the
    // difference is below a 16-bit length.
    if (source->size - offset < length) {
        length = (uint16_t)(source->size - offset);
    }
    return source->read(source->context, offset, buffer, length);
}

bool noteArchiveFault(ArchiveCursor* cursor, uint16_t kind, uint32_t offset) {
    if (cursor->fault.kind == ARCHIVE_SOUND) {
        cursor->fault.kind = kind;
        cursor->fault.offset = offset;
    }
    return false;
}

const char* archiveFaultText(uint16_t kind) {
    switch (kind) {
    case ARCHIVE_SOUND: return "sound";
    case ARCHIVE_HEADER_MESSAGE_SIZE: return "message size outside 1 to 32767";
    case ARCHIVE_HEADER_VERSION_COUNT: return "version count outside 0 to 2978";
    case ARCHIVE_HEADER_DEFAULT_DIR: return "default directory without its terminating NUL";
    case ARCHIVE_LZW_CUT_SHORT: return "stream cut short";
    case ARCHIVE_LZW_TOO_LONG: return "stream occupies more than 65535 bytes";
    case ARCHIVE_LZW_FIRST_NOT_LITERAL: return "first code of a generation is not a literal";
    case ARCHIVE_LZW_UNDEFINED: return "code names an entry not yet defined";
    case ARCHIVE_LZW_PAST_COUNT: return "last string runs past the bytes asked for";
    case ARCHIVE_RECORD_CUT_SHORT: return "a file record cannot be read in full";
    case ARCHIVE_RECORD_SIZE: return "a file record gives a size above 2,147,483,647";
    case ARCHIVE_DATA_CUT_SHORT: return "the archive ends inside its data";
    }
    // Reached by a value outside the enum, which the plain uint16_t parameter admits, or by a new
    // kind given no case above.
    return "unknown fault";
}

static uint16_t readMemory(void* context, uint32_t offset, uint8_t* buffer, uint16_t length) {
    const MemorySource* memory = (const MemorySource*)context;
    // readArchiveBytes keeps offset and length within the size.
    memcpy(buffer, memory->bytes + offset, length);
    return length;
}

void openMemorySource(MemorySource* memory, const uint8_t* bytes, uint32_t size) {
    memory->bytes = bytes;
    // The context points back at this very record, so a copied or moved MemorySource would still
    // read through the old one.
    memory->source.context = memory;
    memory->source.size = size;
    memory->source.read = readMemory;
}
