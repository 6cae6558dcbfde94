// The file extraction tests' fixture: a fresh drive C: with an archive as C:\ARCHIVE.BIN and
// C:\TARGET as the current directory, the dialog window on screen, and what a test checks after.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/handle_source.h"
#include "dialogs/screen_layout.h"
#include "driver/file_extraction.h"
#include "driver/run_state.h"
#include "archive_builder.h"
#include "host_files.h"
#include "temp_drive.h"
#include "platform/console.h"
#include "platform/host/test_device.h"

using Names = std::vector<std::string>;

// A file's contents: size bytes of one value.
inline std::vector<uint8_t> bytesOf(size_t size, uint8_t value) {
    return std::vector<uint8_t>(size, value);
}

// One extraction: drive C: with the archive as C:\ARCHIVE.BIN and C:\TARGET as the current
// directory, the dialog window with the "installing" text on screen.
struct ExtractionRun {
    TempDrive drive;
    ArchiveBuilder archive;
    int16_t handle = -1;
    HandleSource file;
    ArchiveCursor cursor;
    std::string mounted;
    RunFailure failure{};   // what extraction noted, as a run's state holds it

    ExtractionRun() {
        resetTestDevice();
        mkdir(target("").c_str(), 0755);
        conInit();
        conWindow(LAYOUT_WINDOW_LEFT, LAYOUT_WINDOW_TOP, LAYOUT_WINDOW_RIGHT, LAYOUT_WINDOW_BOTTOM);
        conSetAttr(0x1E);
        conClear();
    }
    ~ExtractionRun() {
        if (handle > 0) {
            (void)dosClose(handle);
        }
        hostDosReset(drive.root.c_str());   // closes whatever extraction left open
        if (!mounted.empty()) {
            umount2(mounted.c_str(), MNT_DETACH);
        }
    }

    std::string target(const std::string& name) const { return drive.path("TARGET/" + name); }

    // A tmpfs over C:\TARGET (tests run as root only).
    bool mountTarget(const char* options, unsigned long flags) {
        if (geteuid() != 0 || mount("tmpfs", target("").c_str(), "tmpfs", flags, options) != 0) {
            return false;
        }
        mounted = target("");
        return true;
    }

    void writeInstallingText(int lines) {
        for (int i = 1; i <= lines; ++i) {
            conPrintf("Installing line %ld\r\n", (long)i);
        }
    }

    // Writes the archive, opens it and enters the target, without extracting.
    void open() {
        writeHostBytes(drive.path("ARCHIVE.BIN"), archive.bytes);
        reopen();
    }

    // Opens the archive written before afresh (a handle of its own, read from the start) and
    // enters the target.
    void reopen() {
        if (handle > 0) {
            (void)dosClose(handle);
        }
        handle = dosOpenRead("\\ARCHIVE.BIN");
        ASSERT_GT(handle, 0);
        openHandleSource(&file, handle, 0);
        startArchiveCursor(&cursor, &file.source, 0);
        ASSERT_EQ(dosChangeDir("\\TARGET"), 0);
    }

    bool run(int16_t mode = EXTRACT_EACH_FILE) {
        open();
        return extractFiles(&cursor, &failure, nullptr, mode);
    }

    void expectNothingOutsideTarget() const {
        EXPECT_EQ(drive.besideRoot(), Names{});
        EXPECT_EQ(listHostDir(drive.root), (Names{"ARCHIVE.BIN", "TARGET"}));
        EXPECT_EQ(readHostBytes(drive.path("ARCHIVE.BIN")), archive.bytes);
    }

    bool sawEvent(int kind) const {
        for (size_t i = 0; i < testEventCount(); ++i) {
            if (testEvents()[i].kind == kind) {
                return true;
            }
        }
        return false;
    }
};

