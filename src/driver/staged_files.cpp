// Temporary files of this run's own and the final step of an update: each staged file takes its
// name while its earlier file waits under a temporary name, and those go only at the very end,
// so a failure on the way can put every earlier file back.
#include "driver/staged_files.h"

#include <string.h>

#include "archive/byte_order.h"
#include "platform/dos_services.h"
#include "target_dir/plain_file_name.h"

enum : uint16_t {
    STAGE_BLOCK_LARGEST = 65520,   // 3,640 files; DOS gives at most 64 KB in one block
    STAGE_BLOCK_SMALLEST = 1024,
    FLAG_HAD_EARLIER = 1,
    FLAG_PLACED = 2,
};

void startStagedFiles(StagedFiles* files, bool staging) {
    files->block = FarBlock{0, 0};
    files->capacity = 0;
    files->count = 0;
    files->nextTemp = 0;
    // As large a block as there is memory for; a package with more files than it holds fails
    // before anything is replaced.
    for (uint16_t size = STAGE_BLOCK_LARGEST; staging && size >= STAGE_BLOCK_SMALLEST;
         size = (uint16_t)(size / 2)) {
        FarShortfall shortfall;
        uint16_t wanted = (uint16_t)(size - size % STAGED_FILE_SIZE);
        if (dosFarReserve(&files->block, &wanted, 1, &shortfall)) {
            files->capacity = (uint16_t)(wanted / STAGED_FILE_SIZE);
            return;
        }
    }
}

static void getStaged(const StagedFiles* files, uint16_t i, StagedFile* file) {
    uint8_t bytes[STAGED_FILE_SIZE];
    dosFarGet(&files->block, (uint16_t)(i * STAGED_FILE_SIZE), bytes, STAGED_FILE_SIZE);
    memcpy(file->name, bytes, FILE_NAME_SIZE);
    file->temp = readLe16(bytes + FILE_NAME_SIZE);
    file->kept = readLe16(bytes + FILE_NAME_SIZE + 2);
    file->hadEarlier = (bytes[FILE_NAME_SIZE + 4] & FLAG_HAD_EARLIER) != 0;
    file->placed = (bytes[FILE_NAME_SIZE + 4] & FLAG_PLACED) != 0;
}

static void putStaged(const StagedFiles* files, uint16_t i, const StagedFile* file) {
    uint8_t bytes[STAGED_FILE_SIZE];
    memcpy(bytes, file->name, FILE_NAME_SIZE);
    writeLe16(bytes + FILE_NAME_SIZE, file->temp);
    writeLe16(bytes + FILE_NAME_SIZE + 2, file->kept);
    bytes[FILE_NAME_SIZE + 4] =
        (uint8_t)((file->hadEarlier ? FLAG_HAD_EARLIER : 0) | (file->placed ? FLAG_PLACED : 0));
    dosFarPut(&files->block, (uint16_t)(i * STAGED_FILE_SIZE), bytes, STAGED_FILE_SIZE);
}

int16_t createOwnTemp(StagedFiles* files, uint16_t* number) {
    char name[TEMP_NAME_SIZE];
    for (uint16_t tries = 0; tries < TEMP_TRIES; ++tries) {
        uint16_t candidate = files->nextTemp++;
        makeTempName(candidate, name);
        int16_t handle = dosCreateTemp(name);
        if (handle > 0) {
            *number = candidate;
            return handle;
        }
    }
    return -1;
}

static void deleteTemp(uint16_t number) {
    char name[TEMP_NAME_SIZE];
    makeTempName(number, name);
    (void)dosDelete(name);   // a temporary file that cannot be removed holds nothing anyone needs
}

// DOS names compare without regard to case (the host matches them the same way).
static bool sameName(const char* a, const char* b) {
    for (uint16_t i = 0; i < FILE_NAME_SIZE; ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? (char)(a[i] - 'a' + 'A') : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? (char)(b[i] - 'a' + 'A') : b[i];
        if (x != y) {
            return false;
        }
        if (x == 0) {
            return true;
        }
    }
    return true;
}

bool stageFile(StagedFiles* files, const char* name, uint16_t temp) {
    StagedFile file;
    for (uint16_t i = 0; i < files->count; ++i) {
        getStaged(files, i, &file);
        if (sameName(file.name, name)) {
            deleteTemp(file.temp);
            file.temp = temp;
            putStaged(files, i, &file);
            return true;
        }
    }
    if (files->count == files->capacity) {
        return false;
    }
    memcpy(file.name, name, FILE_NAME_SIZE);
    file.name[FILE_NAME_SIZE - 1] = 0;
    file.temp = temp;
    file.kept = 0;
    file.hadEarlier = false;
    file.placed = false;
    putStaged(files, files->count++, &file);
    return true;
}

static void releaseBlock(StagedFiles* files) {
    dosFarRelease(&files->block, 1);
    files->capacity = 0;
    files->count = 0;
}

void discardStagedFiles(StagedFiles* files) {
    StagedFile file;
    for (uint16_t i = 0; i < files->count; ++i) {
        getStaged(files, i, &file);
        deleteTemp(file.temp);
    }
    releaseBlock(files);
}

// Gives one staged file its name; an earlier file of the name moves to a temporary name of this
// run's own. False when nothing changed.
static bool placeFile(StagedFiles* files, StagedFile* file) {
    char temp[TEMP_NAME_SIZE];
    char kept[TEMP_NAME_SIZE];
    makeTempName(file->temp, temp);
    int16_t holder = dosCanReplace(file->name);
    if (holder < 0) {
        return false;
    }
    if (holder == 0) {
        return dosReplace(temp, file->name) >= 0;
    }
    int16_t reserved = createOwnTemp(files, &file->kept);
    if (reserved < 0) {
        return false;
    }
    (void)dosClose(reserved);   // an empty file that only holds the name
    makeTempName(file->kept, kept);
    int16_t result = dosReplace(temp, file->name, kept);
    if (result < 0) {
        deleteTemp(file->kept);
        return false;
    }
    file->hadEarlier = result == 1;
    if (!file->hadEarlier) {
        deleteTemp(file->kept);   // the name was freed meanwhile; the reservation is not needed
    }
    return true;
}

// Puts back the earlier file of a placed one, or removes the placed one when there was none.
static void unplaceFile(const StagedFile* file) {
    if (file->hadEarlier) {
        char kept[TEMP_NAME_SIZE];
        makeTempName(file->kept, kept);
        // Should this fail, the earlier file stays whole under the kept name.
        (void)dosReplace(kept, file->name);
    } else {
        (void)dosDelete(file->name);
    }
}

const char* commitStagedFiles(StagedFiles* files) {
    if (files->count == 0) {
        releaseBlock(files);
        return nullptr;
    }
    // Held against a signal, so that a break cannot leave the step half done.
    dosDeferBreak(true);
    static char failed[FILE_NAME_SIZE];
    const char* result = nullptr;
    StagedFile file;
    for (uint16_t i = 0; i < files->count && result == nullptr; ++i) {
        getStaged(files, i, &file);
        file.placed = placeFile(files, &file);
        putStaged(files, i, &file);
        if (!file.placed) {
            memcpy(failed, file.name, FILE_NAME_SIZE);
            result = failed;
        }
    }
    // Names are distinct, so the order of undoing does not matter.
    for (uint16_t i = 0; i < files->count; ++i) {
        getStaged(files, i, &file);
        if (result == nullptr) {
            if (file.hadEarlier) {
                deleteTemp(file.kept);
            }
        } else if (file.placed) {
            unplaceFile(&file);
        } else {
            deleteTemp(file.temp);
        }
    }
    dosDeferBreak(false);
    releaseBlock(files);
    return result;
}
