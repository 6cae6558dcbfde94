// A fresh drive C: for tests of the host DOS services: a temporary directory whose "drive"
// subdirectory is made the drive root, so that a test can also check that nothing appeared beside
// the root; and counting the calls of a DOS operation under the tests' fault layer. The file
// helpers are in host_files.h.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host_files.h"
#include "platform/dos_services.h"
#include "platform/host/host_dos.h"

struct TempDrive {
    std::string base;   // the temporary directory; holds only root unless something escaped
    std::string root;   // drive C:

    TempDrive() {
        char pattern[] = "/tmp/dosinst-test-XXXXXX";
        base = mkdtemp(pattern);
        root = base + "/drive";
        std::filesystem::create_directory(root);
        hostDosReset(root.c_str());
    }
    ~TempDrive() {
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    std::string path(const std::string& relative) const {
        return relative.empty() ? root : root + "/" + relative;
    }
    // Entries of base other than the drive root: anything here escaped the root.
    std::vector<std::string> besideRoot() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(base)) {
            if (entry.path().filename() != "drive") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    // Every entry below the root, sorted, directories with a trailing '/', in one line.
    std::string tree() const;
};

// A drive C: directory for the whole process, made on first use and removed when the process
// ends: for benchmarks and fuzz targets, whose runs are too many for a TempDrive each.
inline const std::string& processDriveDir() {
    static char pattern[] = "/tmp/dosinst-drive-XXXXXX";
    static std::string dir = [] {
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        atexit([] { std::filesystem::remove_all(pattern); });
        return std::string(pattern);
    }();
    return dir;
}

inline std::string TempDrive::tree() const {
    std::string text;
    for (const std::string& name : hostTree(root)) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// Arms the host so that call calls + 1 of op fails. After the code under test has run,
// callsWereExactly() makes one more call of the operation: it is the refused one exactly when
// the code made `calls` calls (fewer leave the refusal pending for later; more use it up).
struct CallCounter {
    int op;
    explicit CallCounter(int operation, int calls) : op(operation) { hostFailCall(op, calls + 1); }

    // probeName: an existing file of the current directory, for the open and read probes.
    bool callsWereExactly(const char* probeName) const {
        uint8_t byte = 0;
        switch (op) {
        case HOST_OP_OPEN_READ: {
            int16_t handle = dosOpenRead(probeName);
            if (handle > 0) {
                (void)dosClose(handle);
                return false;
            }
            return true;
        }
        case HOST_OP_READ: {
            int16_t handle = dosOpenRead(probeName);
            bool refused = handle > 0 && dosRead(handle, &byte, 1) < 0;
            (void)dosClose(handle);
            return refused;
        }
        case HOST_OP_WRITE: {
            int16_t handle = dosCreate("PROBE.TMP", DOS_ATTR_ARCHIVE);
            bool refused = handle > 0 && dosWrite(handle, &byte, 1) < 0;
            (void)dosClose(handle);
            unlink((std::string(hostCurrentDir()) + "/PROBE.TMP").c_str());
            return refused;
        }
        default:
            return false;
        }
    }
};
