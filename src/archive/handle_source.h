// The installer's archive source: its own executable through a DOS handle. The handle moves only
// when a read asks for another offset than the one it stands on, so reading a stream and then
// the block behind it makes the same DOS calls as reading on and seeking back once.
#pragma once

#include <stdint.h>

#include "archive/archive_source.h"

struct HandleSource {
    ArchiveSource source;   // the record to read through; its size is ARCHIVE_SIZE_UNKNOWN
    int16_t handle;         // negative when there is none: every read then delivers nothing
    uint32_t position;      // where the handle stands; HANDLE_POSITION_UNKNOWN after a failure
};

enum : uint32_t {
    HANDLE_POSITION_UNKNOWN = 0xFFFFFFFF,
};

// position: where the handle stands now.
void openHandleSource(HandleSource* file, int16_t handle, uint32_t position);
