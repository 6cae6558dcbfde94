// Temporary files of this run's own and the final step of an update: each staged file takes its
// name while its earlier file waits under a temporary name, and those go only at the very end,
// so a failure on the way can put every earlier file back.
#include "driver/staged_files.h"

#include <stdlib.h>
#include <string.h>

#include "platform/dos_services.h"
#include "target_dir/plain_file_name.h"

void startStagedFiles(StagedFiles* files) {
    files->first = nullptr;
    files->last = nullptr;
    files->nextTemp = 0;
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
    for (StageBlock* block = files->first; block != nullptr; block = block->next) {
        for (uint16_t i = 0; i < block->count; ++i) {
            if (sameName(block->files[i].name, name)) {
                deleteTemp(block->files[i].temp);
                block->files[i].temp = temp;
                return true;
            }
        }
    }
    StageBlock* block = files->last;
    if (block == nullptr || block->count == STAGE_BLOCK_FILES) {
        block = (StageBlock*)malloc(sizeof(StageBlock));
        if (block == nullptr) {
            return false;
        }
        block->next = nullptr;
        block->count = 0;
        if (files->last != nullptr) {
            files->last->next = block;
        } else {
            files->first = block;
        }
        files->last = block;
    }
    StagedFile* file = &block->files[block->count++];
    memcpy(file->name, name, FILE_NAME_SIZE);
    file->name[FILE_NAME_SIZE - 1] = 0;
    file->temp = temp;
    file->kept = 0;
    file->hadEarlier = false;
    file->placed = false;
    return true;
}

static void freeBlocks(StagedFiles* files) {
    StageBlock* block = files->first;
    while (block != nullptr) {
        StageBlock* next = block->next;
        free(block);
        block = next;
    }
    files->first = nullptr;
    files->last = nullptr;
}

void discardStagedFiles(StagedFiles* files) {
    for (StageBlock* block = files->first; block != nullptr; block = block->next) {
        for (uint16_t i = 0; i < block->count; ++i) {
            deleteTemp(block->files[i].temp);
        }
    }
    freeBlocks(files);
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
    if (files->first == nullptr) {
        return nullptr;
    }
    // Held against a signal, so that a break cannot leave the step half done.
    dosDeferBreak(true);
    static char failed[FILE_NAME_SIZE];
    const char* result = nullptr;
    for (StageBlock* block = files->first; block != nullptr && result == nullptr;
         block = block->next) {
        for (uint16_t i = 0; i < block->count && result == nullptr; ++i) {
            block->files[i].placed = placeFile(files, &block->files[i]);
            if (!block->files[i].placed) {
                memcpy(failed, block->files[i].name, FILE_NAME_SIZE);
                result = failed;
            }
        }
    }
    // Names are distinct, so the order of undoing does not matter.
    for (StageBlock* block = files->first; block != nullptr; block = block->next) {
        for (uint16_t i = 0; i < block->count; ++i) {
            StagedFile* file = &block->files[i];
            if (result == nullptr) {
                if (file->hadEarlier) {
                    deleteTemp(file->kept);
                }
            } else if (file->placed) {
                unplaceFile(file);
            } else {
                deleteTemp(file->temp);
            }
        }
    }
    dosDeferBreak(false);
    freeBlocks(files);
    return result;
}
