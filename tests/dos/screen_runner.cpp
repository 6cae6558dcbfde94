// The host counterpart of the DOS test build: runs the installer over the host platform with the
// keys of a key script and appends the 80 x 25 screen (character and attribute per cell, row by
// row, 4000 bytes) to a file at every key read and key poll, as the DOS test build does in DOSBox, so that
// the two runs can be compared byte for byte.
//
//   dosinst-screen-runner SETUP DRIVE_C KEYS SCREENS [CLUSTERS SECTORS BYTES]
//
// SETUP is a host installer (dosinst followed by a DOS-format INSTALL.EXE), DRIVE_C the folder
// that stands for drive C:, KEYS the key script, SCREENS the file to write. The optional figures
// make dosDiskFree report what the emulator reports for its drive. Exit status: the installer's.
// A bell is a line "bell" on standard output. The faults that the emulator met on its drive are
// given by the environment: DOSINST_RUNNER_SHORT_WRITE_AFTER=BYTES (writes come back short after
// that many bytes, as on a full disk) and DOSINST_RUNNER_FAIL_CREATE=N (the N-th file creation
// and every one after it fail, as on a write-protected disk).
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "driver/program_frame.h"
#include "platform/dos_services.h"
#include "platform/host/host_dos.h"
#include "platform/host/screen_model.h"
#include "platform/key_script_device.h"

namespace {

std::vector<uint8_t> codes(4096);
std::vector<uint8_t> typedAhead(4096);
FILE* screens = nullptr;

bool readFile(const char* path, std::string* text) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text->append(buffer, count);
    }
    fclose(file);
    return true;
}

}  // namespace

KeyScript scriptedKeys = {codes.data(), typedAhead.data(), 4096, 0, 0};

// The script is read and the screens file opened before the run: main reports their faults.
void scriptedOpen() {}

void scriptedRecordScreen() {
    for (const auto& row : screenModel.cells) {
        for (const ScreenCell& cell : row) {
            fputc(cell.ch, screens);
            fputc(cell.attr, screens);
        }
    }
    fflush(screens);
}

// As the DOS test build traces it, on standard output.
void scriptedRecordBell() {
    fputs("bell\n", stdout);
    fflush(stdout);
}

void scriptedClose() {
    if (screens != nullptr) {
        fflush(screens);
    }
}

int main(int argc, char** argv) {
    if (argc != 5 && argc != 8) {
        fprintf(stderr, "usage: %s SETUP DRIVE_C KEYS SCREENS [CLUSTERS SECTORS BYTES]\n", argv[0]);
        return 64;
    }
    std::string keys;
    if (!readFile(argv[3], &keys) || keys.size() > 0xFFFF) {
        fprintf(stderr, "%s: cannot read the key script %s\n", argv[0], argv[3]);
        return 64;
    }
    if (parseKeyScript(keys.data(), (uint16_t)keys.size(), &scriptedKeys) != KEY_SCRIPT_OK) {
        fprintf(stderr, "%s: the key script %s has a bad token or too many keys\n", argv[0],
                argv[3]);
        return 64;
    }
    screens = fopen(argv[4], "wb");
    if (screens == nullptr) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[4]);
        return 64;
    }
    hostDosReset(argv[2]);
    hostSetSelfPath(argv[1]);
    if (argc == 8) {
        hostSetDiskFree((int32_t)atol(argv[5]), (uint16_t)atoi(argv[6]), (uint16_t)atoi(argv[7]));
    }
    if (const char* bytes = getenv("DOSINST_RUNNER_SHORT_WRITE_AFTER")) {
        hostShortWriteAfter(atoll(bytes));
    }
    if (const char* nth = getenv("DOSINST_RUNNER_FAIL_CREATE")) {
        hostFailCallsFrom(HOST_OP_CREATE, atoi(nth));
    }
    const char* arguments[] = {"C:\\INSTALL.EXE", nullptr};
    int status = runInstaller(1, arguments);
    fclose(screens);
    screens = nullptr;
    dosExit(status);
}
