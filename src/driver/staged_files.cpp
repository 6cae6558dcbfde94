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
    FLAG_KEEPS = 4,
};

void startStagedFiles(StagedFiles* files, bool staging) {
    files->block = FarBlock{0, 0};
    files->capacity = 0;
    files->count = 0;
    files->nextTemp = 0;
    files->failedName[0] = 0;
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

static void packStaged(const StagedFile* file, uint8_t* bytes);
static void unpackStaged(const uint8_t* bytes, StagedFile* file);

static void getStaged(const StagedFiles* files, uint16_t i, StagedFile* file) {
    uint8_t bytes[STAGED_FILE_SIZE];
    dosFarGet(&files->block, (uint16_t)(i * STAGED_FILE_SIZE), bytes, STAGED_FILE_SIZE);
    unpackStaged(bytes, file);
}

static void putStaged(const StagedFiles* files, uint16_t i, const StagedFile* file) {
    uint8_t bytes[STAGED_FILE_SIZE];
    packStaged(file, bytes);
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

void deleteOwnTemp(uint16_t number) {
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
            deleteOwnTemp(file.temp);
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
    file.keeps = false;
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
        deleteOwnTemp(file.temp);
    }
    releaseBlock(files);
}

// The journal of the final step, written before it starts and removed when it is done: the
// staged records as they are then, so that a run interrupted in the middle of the step (a kill,
// a power cut) can be undone by the next run into the directory. Its bytes: JOURNAL_MAGIC, the
// count (16 bits, little-endian), then count records of STAGED_FILE_SIZE bytes.
static const char JOURNAL_NAME[] = "DOSINST.$$$";
static const uint8_t JOURNAL_MAGIC[4] = {'D', 'S', 'J', '1'};

enum : uint16_t {
    JOURNAL_HEADER_SIZE = 6,
};

static void packStaged(const StagedFile* file, uint8_t* bytes) {
    memcpy(bytes, file->name, FILE_NAME_SIZE);
    writeLe16(bytes + FILE_NAME_SIZE, file->temp);
    writeLe16(bytes + FILE_NAME_SIZE + 2, file->kept);
    bytes[FILE_NAME_SIZE + 4] = (uint8_t)((file->hadEarlier ? FLAG_HAD_EARLIER : 0) |
                                          (file->placed ? FLAG_PLACED : 0) |
                                          (file->keeps ? FLAG_KEEPS : 0));
}

static void unpackStaged(const uint8_t* bytes, StagedFile* file) {
    memcpy(file->name, bytes, FILE_NAME_SIZE);
    file->name[FILE_NAME_SIZE - 1] = 0;
    file->temp = readLe16(bytes + FILE_NAME_SIZE);
    file->kept = readLe16(bytes + FILE_NAME_SIZE + 2);
    file->hadEarlier = (bytes[FILE_NAME_SIZE + 4] & FLAG_HAD_EARLIER) != 0;
    file->placed = (bytes[FILE_NAME_SIZE + 4] & FLAG_PLACED) != 0;
    file->keeps = (bytes[FILE_NAME_SIZE + 4] & FLAG_KEEPS) != 0;
}

// False when the journal cannot be written whole; then there is none.
static bool writeJournal(const StagedFiles* files) {
    int16_t handle = dosCreateTemp(JOURNAL_NAME);
    if (handle < 0) {
        return false;
    }
    uint8_t bytes[STAGED_FILE_SIZE];
    memcpy(bytes, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC);
    writeLe16(bytes + 4, files->count);
    bool whole = dosWrite(handle, bytes, JOURNAL_HEADER_SIZE) == JOURNAL_HEADER_SIZE;
    // The block holds the records as the journal keeps them.
    for (uint16_t i = 0; whole && i < files->count; ++i) {
        dosFarGet(&files->block, (uint16_t)(i * STAGED_FILE_SIZE), bytes, STAGED_FILE_SIZE);
        whole = dosWrite(handle, bytes, STAGED_FILE_SIZE) == STAGED_FILE_SIZE;
    }
    // The data is all there when every write took its bytes; the close is not examined.
    (void)dosClose(handle);
    if (!whole) {
        (void)dosDelete(JOURNAL_NAME);
    }
    return whole;
}

static bool tempExists(uint16_t number) {
    char name[TEMP_NAME_SIZE];
    makeTempName(number, name);
    return dosCanReplace(name) == 1;
}

// Undoes what the final step may have done to one file, from what the directory holds: the new
// file still under its temporary name was not placed; an earlier file under the kept name goes
// back to its name, over the new one.
static void undoJournalled(const StagedFile* file) {
    char kept[TEMP_NAME_SIZE];
    makeTempName(file->kept, kept);
    bool notPlaced = tempExists(file->temp);
    if (file->keeps && (!notPlaced || dosCanReplace(file->name) == 0)) {
        // The earlier file left its name: placed, or interrupted between the two renames.
        (void)dosReplace(kept, file->name);
    } else if (file->keeps) {
        deleteOwnTemp(file->kept);   // still the empty reservation
    } else if (!notPlaced) {
        (void)dosDelete(file->name);   // new in this version, and placed
    }
    if (notPlaced) {
        deleteOwnTemp(file->temp);
    }
}

void recoverInterruptedUpdate() {
    int16_t handle = dosOpenRead(JOURNAL_NAME);
    if (handle < 0) {
        return;
    }
    uint8_t bytes[STAGED_FILE_SIZE];
    bool ours = dosRead(handle, bytes, JOURNAL_HEADER_SIZE) == JOURNAL_HEADER_SIZE &&
                memcmp(bytes, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC) == 0;
    uint16_t count = ours ? readLe16(bytes + 4) : 0;
    StagedFile file;
    // Last first, as the step itself is undone.
    for (uint16_t i = count; i-- > 0;) {
        uint32_t at = JOURNAL_HEADER_SIZE + (uint32_t)i * STAGED_FILE_SIZE;
        if (dosSeek(handle, at) != (int32_t)at ||
            dosRead(handle, bytes, STAGED_FILE_SIZE) != STAGED_FILE_SIZE) {
            break;   // written whole before the step began, so this is not a journal of ours
        }
        unpackStaged(bytes, &file);
        undoJournalled(&file);
    }
    (void)dosClose(handle);   // opened for reading only
    // What is left under the name (a journal undone, or another run's temporary file of the
    // earlier naming) is no longer of use to anyone.
    (void)dosDelete(JOURNAL_NAME);
}

// Gives one staged file its name; an earlier file of the name moves to the name reserved for it.
// False when nothing changed.
static bool placeFile(StagedFile* file) {
    char temp[TEMP_NAME_SIZE];
    char kept[TEMP_NAME_SIZE];
    makeTempName(file->temp, temp);
    makeTempName(file->kept, kept);
    int16_t result = dosReplace(temp, file->name, file->keeps ? kept : nullptr);
    if (result < 0) {
        return false;
    }
    file->hadEarlier = result == 1;
    return true;
}

// Reserves the name an earlier file of the staged file's name will take. False when the name
// holds something that cannot be replaced, or no temporary name can be had.
static bool reserveKept(StagedFiles* files, StagedFile* file) {
    int16_t holder = dosCanReplace(file->name);
    if (holder <= 0) {
        return holder == 0;
    }
    int16_t reserved = createOwnTemp(files, &file->kept);
    if (reserved < 0) {
        return false;
    }
    (void)dosClose(reserved);   // an empty file that only holds the name
    file->keeps = true;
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

bool commitStagedFiles(StagedFiles* files) {
    if (files->count == 0) {
        releaseBlock(files);
        return true;
    }
    // Held against a signal, so that a break cannot leave the step half done.
    dosDeferBreak(true);
    bool done = true;
    StagedFile file;
    for (uint16_t i = 0; i < files->count && done; ++i) {
        getStaged(files, i, &file);
        if (!reserveKept(files, &file)) {
            memcpy(files->failedName, file.name, FILE_NAME_SIZE);
            done = false;
        }
        putStaged(files, i, &file);
    }
    // Without a journal (its name taken by something else) the step still runs; only a second
    // run after an interruption could not undo it.
    bool journal = done && writeJournal(files);
    for (uint16_t i = 0; i < files->count && done; ++i) {
        getStaged(files, i, &file);
        file.placed = placeFile(&file);
        putStaged(files, i, &file);
        if (!file.placed) {
            memcpy(files->failedName, file.name, FILE_NAME_SIZE);
            done = false;
        }
    }
    // Undone or done, the journal is of no more use: it goes before the earlier files do.
    if (journal) {
        (void)dosDelete(JOURNAL_NAME);
    }
    // Undone last first: two names that DOS makes one (a base cut to 8 characters) were placed
    // one over the other, and only the reverse order gives the name back its earlier file.
    for (uint16_t i = files->count; i-- > 0;) {
        getStaged(files, i, &file);
        if (done) {
            if (file.keeps) {
                deleteOwnTemp(file.kept);   // the earlier file, or a reservation nobody took
            }
        } else if (file.placed) {
            unplaceFile(&file);
            if (file.keeps && !file.hadEarlier) {
                deleteOwnTemp(file.kept);
            }
        } else {
            deleteOwnTemp(file.temp);
            if (file.keeps) {
                deleteOwnTemp(file.kept);
            }
        }
    }
    dosDeferBreak(false);
    releaseBlock(files);
    return done;
}
