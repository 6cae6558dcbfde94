// Test helpers for the parts that work on files, beside temp_drive.h: binary host files, install
// archives built from records in the test, a reference CRC-32, and counting the calls of a DOS
// operation with the host's failure injection. Random bytes come from lzw_test_data.h.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/file_record.h"
#include "archive/lzw.h"
#include "lzw_test_data.h"
#include "pack/lzw_encoder.h"
#include "platform/dos.h"
#include "platform/host/host_dos.h"
#include "temp_drive.h"

inline void writeHostBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// The bytes of a regular file; nothing for a missing file or anything else.
inline std::vector<uint8_t> readHostBytes(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The names in a directory, sorted, without "." and "..".
inline std::vector<std::string> listHostDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Bitwise CRC-32 (reflected 0xEDB88320, initial all ones, final complement), independent of the
// table-driven code under test.
inline uint32_t referenceCrc32(const uint8_t* data, size_t size) {
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        reg ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1) != 0 ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
        }
    }
    return ~reg;
}

inline uint32_t referenceCrc32(const std::vector<uint8_t>& data) {
    return referenceCrc32(data.data(), data.size());
}

// The file entries of an install archive (block 4 and the end record), built record by record.
struct ArchiveBuilder {
    std::vector<uint8_t> bytes;

    static FileRecord record(const std::string& name, size_t size, bool compressed,
                             uint16_t time, uint16_t date) {
        FileRecord result{};
        result.size = (uint32_t)size;
        // A name of 13 characters fills the field without a terminator.
        memcpy(result.name, name.data(), std::min(name.size(), (size_t)FILE_NAME_SIZE));
        result.compressed = compressed ? 1 : 0;
        result.fileTime = time;
        result.fileDate = date;
        return result;
    }

    void addRecord(const FileRecord& fileRecord) {
        uint8_t raw[FILE_RECORD_SIZE];
        writeFileRecord(&fileRecord, raw);
        bytes.insert(bytes.end(), raw, raw + FILE_RECORD_SIZE);
    }

    void addStored(const std::string& name, const std::vector<uint8_t>& data,
                   uint16_t time = 0x645C, uint16_t date = 0x5A21) {
        addRecord(record(name, data.size(), false, time, date));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }

    // One LZW stream per chunk of 16,384 bytes, the last one shorter.
    void addCompressed(const std::string& name, const std::vector<uint8_t>& data,
                       uint16_t time = 0x645C, uint16_t date = 0x5A21) {
        addRecord(record(name, data.size(), true, time, date));
        for (size_t at = 0; at < data.size(); at += LZW_CHUNK_SIZE) {
            size_t length = std::min(data.size() - at, (size_t)LZW_CHUNK_SIZE);
            std::vector<uint8_t> stream = encodeLzw(data.data() + at, length);
            bytes.insert(bytes.end(), stream.begin(), stream.end());
        }
    }

    void addEnd() {
        bytes.insert(bytes.end(), FILE_RECORD_SIZE, 0);
    }
};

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
