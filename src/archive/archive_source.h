// Where the installer and dosinst-pack read an archive from, and how a reader reports the first
// place where the archive breaks its format. The installer reads its own executable through a
// DOS handle (archive/handle_source.h); the packing tool, the tests, the fuzz targets and the
// benchmarks read a file's bytes in memory. The LZW decoder, the header check and the walk over
// the file records read through this one record, so that both programs judge an archive alike.
#pragma once

#include <stdint.h>

// The bytes of one file: up to `size` of them (ARCHIVE_SIZE_UNKNOWN when only the reads find the
// end), read by `read`, which copies up to length bytes at offset into buffer and returns the
// number it delivered: fewer than asked only at the end of the file or when it cannot be read.
struct ArchiveSource {
    void* context;
    uint32_t size;
    uint16_t (*read)(void* context, uint32_t offset, uint8_t* buffer, uint16_t length);
};

enum : uint32_t {
    ARCHIVE_SIZE_UNKNOWN = 0xFFFFFFFF,
};

// What breaks the format. The texts (archiveFaultText) are those both programs print.
enum ArchiveFaultKind : uint16_t {
    ARCHIVE_SOUND = 0,
    ARCHIVE_HEADER_MESSAGE_SIZE,     // message size 0 or above 32,767
    ARCHIVE_HEADER_VERSION_COUNT,    // version count outside 0 to 2,978
    ARCHIVE_HEADER_DEFAULT_DIR,      // default directory without a NUL in its 80 bytes
    ARCHIVE_LZW_CUT_SHORT,           // a code has a bit beyond the bytes the file delivers
    ARCHIVE_LZW_TOO_LONG,            // a code has a bit beyond the stream's 65,535th byte
    ARCHIVE_LZW_FIRST_NOT_LITERAL,   // a generation's first code names an entry
    ARCHIVE_LZW_UNDEFINED,           // a code above the entry being defined
    ARCHIVE_LZW_PAST_COUNT,          // the last string runs past the bytes asked for
    ARCHIVE_RECORD_CUT_SHORT,        // fewer than 22 bytes where a file record must stand
    ARCHIVE_RECORD_SIZE,             // a file size above 2,147,483,647
    ARCHIVE_DATA_CUT_SHORT,          // a stored file's data ends before its size
};

// The first fault met: its kind and the file offset of the first byte that is wrong (for a
// stream, the byte holding the offending code's first bit).
struct ArchiveFault {
    uint16_t kind;
    uint32_t offset;
};

// A reader's place in a source. Every read starts at offset; a reader that succeeds moves it
// past what it read and one that fails leaves it and notes the fault (the first one stays).
struct ArchiveCursor {
    const ArchiveSource* source;
    uint32_t offset;
    ArchiveFault fault;
};

void startArchiveCursor(ArchiveCursor* cursor, const ArchiveSource* source, uint32_t offset);

// Reads up to length bytes at offset, never past the source's size; returns the bytes delivered.
uint16_t readArchiveBytes(const ArchiveSource* source, uint32_t offset, uint8_t* buffer,
                          uint16_t length);

// Notes a fault at offset unless one is noted already; returns false, for `return noteFault(...)`.
bool noteArchiveFault(ArchiveCursor* cursor, uint16_t kind, uint32_t offset);

// A short text for a fault ("message size outside 1 to 32767").
const char* archiveFaultText(uint16_t kind);

// A source over bytes in memory (memory.source is the record to read through); the bytes must
// stay in place while it is used.
struct MemorySource {
    ArchiveSource source;
    const uint8_t* bytes;
};
void openMemorySource(MemorySource* memory, const uint8_t* bytes, uint32_t size);
