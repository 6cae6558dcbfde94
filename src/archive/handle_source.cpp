// Reads of the installer's own executable for the archive readers.
#include "archive/handle_source.h"

#include "platform/dos_services.h"

// Serves archive reads from a DOS handle, seeking only when the wanted offset differs from the
// tracked position. openHandleSource stores the struct's own address as the context, so a
// HandleSource must stay in place while its source is in use.
static uint16_t readHandle(void* context, uint32_t offset, uint8_t* buffer, uint16_t length) {
    HandleSource* file = (HandleSource*)context;
    if (offset != file->position) {
        if (dosSeek(file->handle, offset) != (int32_t)offset) {
            file->position = HANDLE_POSITION_UNKNOWN;
            return 0;
        }
        file->position = offset;
    }
    int16_t got = dosRead(file->handle, buffer, length);
    if (got < 0) {
        // Marked unknown so that the next read seeks first.
        file->position = HANDLE_POSITION_UNKNOWN;
        return 0;
    }
    file->position += (uint16_t)got;
    return (uint16_t)got;
}

void openHandleSource(HandleSource* file, int16_t handle, uint32_t position) {
    file->source.context = file;
    file->source.size = ARCHIVE_SIZE_UNKNOWN;
    file->source.read = readHandle;
    file->handle = handle;
    file->position = position;
}
