// The walk over the archive's file entries, as the installer and dosinst-pack both make it: each
// FileRecord, then the file's data, stored or in LZW chunks, up to the end record.
#pragma once

#include <stdint.h>

#include "archive/archive_source.h"
#include "archive/file_record.h"

enum : int16_t {
    ENTRY_FILE = 0,
    ENTRY_END = 1,
    ENTRY_DAMAGED = 2,
};

enum : uint32_t {
    // The largest file size the format allows: the signed count of bytes still to copy holds it.
    FILE_MAX_SIZE = 0x7FFFFFFF,
};

// Reads the FileRecord at the cursor and moves past it. ENTRY_FILE, ENTRY_END for the end record
// (size 0), or ENTRY_DAMAGED with the fault noted: fewer than 22 bytes there, or a size above
// FILE_MAX_SIZE. The name is not judged here; what may be created is the installer's decision.
[[nodiscard]] int16_t readFileEntry(ArchiveCursor* cursor, FileRecord* record);

// A file's data while it is read, piece by piece.
struct FileData {
    uint32_t remaining;   // bytes of the file still to come
    uint8_t compressed;
};

void startFileData(FileData* data, const FileRecord* record);

// Reads the next piece of the data at the cursor into buffer, which holds LZW_CHUNK_SIZE bytes:
// stored data in reads of up to 16,384 bytes (a short read gives a short piece), compressed data
// one chunk per call. Returns the piece's length, or 0 when the data is complete (fault still
// ARCHIVE_SOUND) or cannot be read (fault noted: the archive ends inside stored data, or a chunk
// breaks the format).
[[nodiscard]] uint16_t readFileData(ArchiveCursor* cursor, FileData* data, uint8_t* buffer);
