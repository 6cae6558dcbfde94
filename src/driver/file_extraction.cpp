// Writing the package's files: each FileRecord's data, stored or in LZW chunks, into a file of
// the current directory with its recorded date, one progress line per file, Esc between files.
#include "driver/file_extraction.h"

#include <string.h>

#include "archive/checksum_block.h"
#include "archive/file_entries.h"
#include "archive/file_record.h"
#include "archive/lzw.h"
#include "dialogs/screen_layout.h"
#include "driver/run_state.h"
#include "driver/staged_files.h"
#include "driver/wait_keys.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "target_dir/plain_file_name.h"

// How copying one file's data ended. Anything but COPY_OK fails the file.
enum : int16_t {
    COPY_OK = 0,
    COPY_SHORT_WRITE = 1,      // the file system took fewer bytes than given (a full disk)
    COPY_ARCHIVE_ENDED = 2,    // the archive ended (or could not be read) inside the data
    COPY_UNDECODABLE = 3,      // the decoder failed on a chunk
    COPY_SUM_WRONG = 4,        // the bytes are not those the checksum block describes
    COPY_BLOCK_DAMAGED = 5,    // the checksum block is damaged: no file can be trusted
};

// What the copy checks a file against: the archive's checksum block and the file's place in it.
struct FileCheck {
    const ChecksumBlock* block;   // null, or a block that is absent: nothing is checked
    const ArchiveSource* source;
    uint32_t index;
};

static bool checksFiles(const FileCheck* check) {
    return check->block != nullptr && check->block->state != CHECKSUMS_ABSENT;
}

// Whether the bytes just copied are the file's: its entry in the block names its size and sums.
static int16_t checkFileSum(const FileCheck* check, const FileRecord* record, FileSum* sum) {
    finishFileSum(sum);
    ChecksumEntry entry;
    if (!readChecksumEntryAt(check->source, check->block, check->index, &entry) ||
        !checksumMatches(&entry, record->size, sum)) {
        return COPY_SUM_WRONG;
    }
    return COPY_OK;
}

// A handle below 0 means "read the data past, write nothing": the file could not be created, or
// its name is not one the installer may create.
static int16_t writeOut(int16_t outHandle, uint16_t count) {
    if (outHandle < 0) {
        return COPY_OK;
    }
    int16_t written = dosWrite(outHandle, transferBuffer, count);
    return written == (int16_t)count ? COPY_OK : COPY_SHORT_WRITE;
}

static_assert((uint32_t)TRANSFER_BUFFER_SIZE >= (uint32_t)LZW_CHUNK_SIZE, "a decoded chunk fits the transfer buffer");

// Copies the file's data through the transfer buffer, a read of up to 16,384 stored bytes or a
// decoded chunk at a time, so a file of 16,384 bytes takes one read and one write.
// With a checksum block, the bytes are summed as they are written.
static int16_t copyData(ArchiveCursor* archive, const FileRecord* record, int16_t outHandle,
                        const FileCheck* check) {
    if (check != nullptr && check->block->state == CHECKSUMS_DAMAGED) {
        return COPY_BLOCK_DAMAGED;   // not one byte is written that cannot be checked
    }
    FileSum sum;
    startFileSum(&sum);
    FileData data;
    startFileData(&data, record);
    for (;;) {
        uint16_t got = readFileData(archive, &data, transferBuffer);
        if (got == 0) {
            if (archive->fault.kind == ARCHIVE_SOUND) {
                return check != nullptr ? checkFileSum(check, record, &sum) : (int16_t)COPY_OK;
            }
            return archive->fault.kind == ARCHIVE_DATA_CUT_SHORT ? COPY_ARCHIVE_ENDED
                                                                 : COPY_UNDECODABLE;
        }
        if (check != nullptr) {
            addToFileSum(&sum, transferBuffer, got);
        }
        int16_t result = writeOut(outHandle, got);
        if (result != COPY_OK) {
            return result;   // the file is lost anyway: stop rather than keep filling a full disk
        }
    }
}

// The name as the progress line and the failure report show it: the field up to its NUL (all 13
// bytes when there is none), with the bytes the console would act on (BEL, BS, LF, CR) and other
// control bytes shown as "?".
static void makeShownName(const FileRecord* record, char* shown) {
    uint16_t length = 0;
    while (length < FILE_NAME_SIZE && record->name[length] != 0) {
        uint8_t byte = (uint8_t)record->name[length];
        shown[length] = byte < 0x20 || byte == 0x7F ? '?' : (char)byte;
        ++length;
    }
    shown[length] = 0;
}

// Keep the list in view: once a line ends on window row 12, window rows 6 to 15 move up onto
// rows 5 to 14 and the next line is written on row 11. Rows 1 to 4 keep the start of the
// "installing" text.
static void keepListInView() {
    if (conWhereY() == LAYOUT_LIST_SCROLL_ROW) {
        int movedTop = LAYOUT_WINDOW_TOP + LAYOUT_LIST_MOVED_ROW - 1;   // as a screen row
        conMoveText(LAYOUT_WINDOW_LEFT, movedTop, LAYOUT_WINDOW_RIGHT, LAYOUT_WINDOW_BOTTOM,
                    LAYOUT_WINDOW_LEFT, movedTop - 1);
        conGoto(conWhereX(), conWhereY() - 1);
    }
}

static const char* copyFailureReason(int16_t copyResult) {
    switch (copyResult) {
    case COPY_SHORT_WRITE:
        return "cannot be written completely (disk full?)";
    case COPY_ARCHIVE_ENDED:
        return "the archive ends inside its data";
    case COPY_SUM_WRONG:
        return "the installer is damaged: the file's data does not match its checksum";
    case COPY_BLOCK_DAMAGED:
        return "the installer is damaged: its checksum block is damaged";
    default:
        return "the installer is damaged: its compressed data cannot be decoded";
    }
}

// A failed file: its line ends with " [failed]" and a beep, and the list stays on screen until
// the user answers with Enter or Esc. Keys typed before the failure was shown are dropped first,
// so that a key meant for something else cannot take the list away unseen.
static void reportFailedFile(RunFailure* failure, const char* shown, const char* reason) {
    conPrintf(" [failed]\r\n");
    conPutChar(CON_CHAR_BEL);
    noteRunFailure(failure, RUN_FAILURE_FILE, shown[0] != 0 ? shown : "(empty name)", ": ", reason);
    while (conKeyWaiting() != 0) {
        (void)conGetKey();
    }
    (void)waitEnterOrEsc();   // either key ends the installation
}

// Reads the keys that are waiting: an Esc stops the extraction, other codes are dropped (each
// code by itself, so both codes of an extended key), codes after the Esc stay waiting.
static bool escWaiting() {
    while (conKeyWaiting() != 0) {
        if (conGetKey() == CON_KEY_ESC) {
            return true;
        }
    }
    return false;
}

// Writes one file's data into a temporary file of this run's own, dated and closed: on success
// (null) its data is complete under that name (its number in *temp); otherwise the reason, with
// nothing left behind.
static const char* writeTempFile(ArchiveCursor* archive, const FileRecord* record,
                                 const FileCheck* check, StagedFiles* files, uint16_t* temp) {
    int16_t handle = createOwnTemp(files, temp);
    int16_t copyResult = copyData(archive, record, handle, check);
    if (handle < 0) {
        return "cannot be created";
    }
    // The date is set after the last write. Neither it nor the close is examined: the data is
    // complete when every write has taken all its bytes.
    (void)dosSetFileTime(handle, record->fileTime, record->fileDate);
    (void)dosClose(handle);
    if (copyResult != COPY_OK) {
        deleteOwnTemp(*temp);
        return copyFailureReason(copyResult);
    }
    return nullptr;
}

// Writes one file. Its data goes to a temporary file, which takes the file's name only after the
// last byte was written: at once, or in an update with all the others in the final step. So a
// failed or interrupted file leaves an earlier file of that name as it was, and no temporary
// file. The reason of a failure, or null.
static const char* writeFile(ArchiveCursor* archive, const FileRecord* record,
                             const FileCheck* check, StagedFiles* files, int16_t mode) {
    // A name that is not a plain file name of the current directory never reaches the file
    // system; its data is read past like that of a file that cannot be created. Nor may a file
    // take a temporary file's name.
    if (!isPlainDosFileName(record->name, FILE_NAME_SIZE) ||
        namesTempFile(record->name, FILE_NAME_SIZE)) {
        (void)copyData(archive, record, -1, nullptr);
        return "not a plain DOS file name; nothing written";
    }
    uint16_t temp = 0;
    const char* reason = writeTempFile(archive, record, check, files, &temp);
    if (reason != nullptr) {
        return reason;
    }
    // The file's data is complete (and checked, with a checksum block) under its temporary name.
    if (mode == EXTRACT_ALL_AT_ONCE) {
        // The name is taken by something that cannot be replaced (a directory, a read-only
        // file): told now, not at the final step. Each file on its own is replaced at once,
        // and the replacing refuses such a name itself.
        if (dosCanReplace(record->name) < 0) {
            deleteOwnTemp(temp);
            return "cannot be created";
        }
        if (!stageFile(files, record->name, temp)) {
            deleteOwnTemp(temp);
            return "no memory to hold it until the last file";
        }
        return nullptr;
    }
    char tempName[TEMP_NAME_SIZE];
    makeTempName(temp, tempName);
    if (dosReplace(tempName, record->name) < 0) {
        deleteOwnTemp(temp);
        return "cannot be created";
    }
    return nullptr;
}

bool extractFiles(ArchiveCursor* archive, RunFailure* failure, const ChecksumBlock* checksums,
                  int16_t mode) {
    FileRecord record;
    char shown[FILE_NAME_SIZE + 1];
    FileCheck check = {checksums, archive->source, 0};
    StagedFiles files;
    startStagedFiles(&files, mode == EXTRACT_ALL_AT_ONCE);
    for (;; ++check.index) {
        int16_t entry = readFileEntry(archive, &record);
        if (entry == ENTRY_END) {
            break;
        }
        if (entry == ENTRY_DAMAGED) {
            // The archive ends before its end record, or the record is outside the format:
            // create and truncate nothing more.
            discardStagedFiles(&files);
            noteRunFailure(failure, RUN_FAILURE_DAMAGED, "damaged archive: ",
                           archiveFaultText(archive->fault.kind));
            return false;
        }
        makeShownName(&record, shown);
        conPrintf("  %s", shown);

        const char* reason = writeFile(archive, &record, checksFiles(&check) ? &check : nullptr,
                                       &files, mode);
        if (reason != nullptr) {
            discardStagedFiles(&files);
            reportFailedFile(failure, shown, reason);
            return false;
        }
        conPrintf(" [ok]\r\n");

        if (escWaiting()) {
            discardStagedFiles(&files);
            return false;
        }
        keepListInView();
    }
    if (!commitStagedFiles(&files)) {
        FileRecord named;
        memcpy(named.name, files.failedName, FILE_NAME_SIZE);
        makeShownName(&named, shown);
        conPrintf("  %s", shown);
        reportFailedFile(failure, shown, "cannot be replaced; every earlier file is kept");
        return false;
    }
    return true;
}
