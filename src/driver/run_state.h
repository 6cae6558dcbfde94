// The run's state: the InstallState record that the frame, the dialog sequence and the preview
// each hold and pass on, the values the dialogs show and set, the failure (if any) that the frame
// reports when the run ends; and the one transfer buffer that every run shares.
#pragma once

#include <stdint.h>

#include "archive/archive_source.h"
#include "archive/handle_source.h"
#include "archive/install_header.h"
#include "dialogs/message_renderer.h"
#include "platform/far_memory.h"

enum : uint16_t {
    TRANSFER_BUFFER_SIZE = 16384,
};

// What %v shows until the previous-version scan finds a label.
extern const char UNKNOWN_VERSION_LABEL[8];

// The run's large buffers, reserved together once the header is read and given back before
// CONFIG.EXE starts.
enum : uint16_t {
    RUN_BLOCK_MESSAGE = 0,   // header.messageSize decoded bytes
    RUN_BLOCK_VERSIONS,      // header.versionCount * 22 decoded bytes; empty when the count is 0
    RUN_BLOCK_COUNT,
};

// How the run failed, if it did. The first failure noted is the one reported: after the screen is
// restored the frame writes "dosinst: " and the text to standard error and ends with status 2.
enum : int16_t {
    RUN_FAILURE_NONE = 0,
    RUN_FAILURE_FILE = 1,      // a file could not be created or completely written
    RUN_FAILURE_DAMAGED = 2,   // the archive breaks its format or is cut short
    RUN_FAILURE_MEMORY = 3,    // the system cannot give the memory the package needs
};

enum : uint16_t {
    RUN_FAILURE_TEXT_SIZE = 200,
};

struct RunFailure {
    int16_t kind;                       // RUN_FAILURE_NONE until one is noted
    char text[RUN_FAILURE_TEXT_SIZE];   // empty until then
};

struct InstallState {
    HandleSource archiveFile;   // the installer's own executable, read-only; handle -1 if none
    ArchiveCursor archive;      // over archiveFile: the next block to read
    InstallHeader header;       // as read from the archive; all zero until then
    FarBlock blocks[RUN_BLOCK_COUNT];
    uint16_t runConfig;      // start CONFIG.EXE at shutdown
    uint16_t withSwitch;     // pass "-s" to it
    // What the sections show: free space 0 until measured, the required space once the header
    // is read, UNKNOWN_VERSION_LABEL until the previous-version scan writes a label.
    ShownValues shown;
    FieldPlace field;        // the directory field; window column 3, row 8 until a %d sets it
    // Where the archive starts in the executable and where its area ends: the checksum block
    // lies at the area's end.
    uint32_t archiveStart;
    uint32_t archiveAreaEnd;
    // The directory text being edited: the header's default once the welcome screen is left,
    // afterwards changed only by the editor, so a return to the prompt shows what the user left.
    char targetDir[INSTALL_DIR_SIZE];
    // An update: the earlier version's files in KB, which stand beside the new ones until the
    // last new file is complete. The free-space check adds it to the required space; 0 otherwise.
    int32_t keptKb;
    RunFailure failure;
};

// Stored file data, decoded chunks and checksum pieces pass through this one buffer in turn. On
// a 16-byte boundary, as the decoder's output must be on DOS (platform/far_memory.h).
alignas(16) extern uint8_t transferBuffer[TRANSFER_BUFFER_SIZE];

// Puts *state where a run starts: no archive (handle -1), no blocks, nothing measured or noted,
// UNKNOWN_VERSION_LABEL as the label, the directory field at its default place. Blocks reserved before are not
// given back: whoever reserved them gives them back.
void startInstallState(InstallState* state);

// Notes a failure whose text is the concatenation of the given parts (null parts are skipped);
// cut to fit. Ignored when a failure has already been noted.
void noteRunFailure(RunFailure* failure, int16_t kind, const char* part1,
                    const char* part2 = nullptr, const char* part3 = nullptr);
// Notes RUN_FAILURE_MEMORY with the figures: "not enough memory: the installation needs N
// bytes, DOS gave M", without the second part when the system cannot say (given 0).
void noteMemoryShortfall(RunFailure* failure, const FarShortfall* shortfall);
