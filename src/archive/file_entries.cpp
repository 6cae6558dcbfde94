// Reading the file records and their data through an archive source.
#include "archive/file_entries.h"

#include "archive/lzw.h"

// Steps a cursor through the archive's entries, a record and then that file's data. After
// ENTRY_FILE the caller runs startFileData and repeats readFileData until it returns 0; only when
// all the data has been read does the cursor stand on the next record. A damaged record leaves the
// cursor where it was.
int16_t readFileEntry(ArchiveCursor* cursor, FileRecord* record) {
    uint8_t bytes[FILE_RECORD_SIZE];
    if (readArchiveBytes(cursor->source, cursor->offset, bytes, FILE_RECORD_SIZE) !=
        FILE_RECORD_SIZE) {
        noteArchiveFault(cursor, ARCHIVE_RECORD_CUT_SHORT, cursor->offset);
        return ENTRY_DAMAGED;
    }
    readFileRecord(bytes, record);
    if (record->size > FILE_MAX_SIZE) {
        noteArchiveFault(cursor, ARCHIVE_RECORD_SIZE, cursor->offset);
        return ENTRY_DAMAGED;
    }
    cursor->offset += FILE_RECORD_SIZE;
    return record->size == 0 ? ENTRY_END : ENTRY_FILE;
}

void startFileData(FileData* data, const FileRecord* record) {
    data->remaining = record->size;
    data->compressed = record->compressed;
}

uint16_t readFileData(ArchiveCursor* cursor, FileData* data, uint8_t* buffer) {
    if (data->remaining == 0) {
        return 0;
    }
    // A compressed file of 40,000 bytes comes as 16,384, 16,384 and 7,232 bytes.
    uint16_t want = data->remaining < LZW_CHUNK_SIZE ? (uint16_t)data->remaining
                                                     : (uint16_t)LZW_CHUNK_SIZE;
    uint16_t got;
    if (data->compressed == 0) {
        got = readArchiveBytes(cursor->source, cursor->offset, buffer, want);
        if (got == 0) {
            noteArchiveFault(cursor, ARCHIVE_DATA_CUT_SHORT, cursor->offset);
            return 0;
        }
        cursor->offset += got;
    } else {
        // The decoder's failure value is never taken as a length.
        if (decodeLzwChunk(cursor, buffer, want) != want) {
            return 0;
        }
        got = want;
    }
    // got never exceeds want, nor want the remainder, so this cannot wrap.
    data->remaining -= got;
    return got;
}
