// The one builder of install archives for tests, byte by byte, with every file stored or
// compressed as the test says (the packer decides by size): the header, the message and version
// blocks as LZW streams, the file entries record by record, the end record, and the DOS image
// around it for a host installer; and the bitwise CRC-32 the tests check checksums against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/byte_order.h"
#include "archive/file_record.h"
#include "archive/install_header.h"
#include "archive/lzw.h"
#include "archive/version_record.h"
#include "pack/format/dos_image.h"
#include "pack/format/dos_stub.h"
#include "pack/format/lzw_encoder.h"

struct TestFile {
    std::string name;
    std::vector<uint8_t> data;
    bool compressed = false;
    uint16_t fileTime = 0x6000;   // 12:00:00
    uint16_t fileDate = 0x5A21;   // 2025-01-01
};

struct TestPackage {
    int16_t requiredKb = 1;
    std::string defaultDir = "C:\\DEMO\\APP";
    std::string messages;               // decoded message text, see messageText()
    std::vector<VersionRecord> versions;
    std::vector<TestFile> files;
};

// Turns a readable source into message text: a line "[name]" opens a section, every other line
// is a body line; each line ends with its NUL.
inline std::string messageText(const std::string& source) {
    std::string text;
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) {
            end = source.size();
        }
        std::string line = source.substr(start, end - start);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            text.push_back('\xFF');
            text += line.substr(1, line.size() - 2);
        } else {
            text += line;
        }
        text.push_back('\0');
        start = end + 1;
    }
    return text;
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


inline VersionRecord labelRecord(const char* label) {
    VersionRecord record{};
    std::strncpy(record.name, label, VERSION_NAME_SIZE - 1);
    record.isLabel = 1;
    return record;
}

inline VersionRecord memberRecord(const char* name, const std::vector<uint8_t>& contents) {
    VersionRecord record{};
    record.size = (uint32_t)contents.size();
    record.crc = referenceCrc32(contents);
    std::strncpy(record.name, name, VERSION_NAME_SIZE - 1);
    return record;
}

inline void appendBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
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


inline std::vector<uint8_t> headerBytes(const InstallHeader& header) {
    std::vector<uint8_t> bytes(INSTALL_HEADER_SIZE);
    writeInstallHeader(&header, bytes.data());
    return bytes;
}

inline InstallHeader packageHeader(const TestPackage& package) {
    InstallHeader header{};
    header.magic1 = ARCHIVE_MAGIC1;
    header.magic2 = ARCHIVE_MAGIC2;
    header.requiredKb = package.requiredKb;
    header.messageSize = (uint16_t)package.messages.size();
    header.versionCount = (int16_t)package.versions.size();
    std::strncpy(header.defaultDir, package.defaultDir.c_str(), INSTALL_DIR_SIZE - 1);
    return header;
}

// Everything behind the header: message block, version block, file entries, end record.
inline std::vector<uint8_t> archiveBody(const TestPackage& package) {
    std::vector<uint8_t> out;
    appendBytes(out, encodeLzw((const uint8_t*)package.messages.data(), package.messages.size()));
    if (!package.versions.empty()) {
        std::vector<uint8_t> table(package.versions.size() * VERSION_RECORD_SIZE);
        for (size_t i = 0; i < package.versions.size(); ++i) {
            writeVersionRecord(&package.versions[i], table.data() + i * VERSION_RECORD_SIZE);
        }
        appendBytes(out, encodeLzw(table.data(), table.size()));
    }
    ArchiveBuilder entries;
    for (const TestFile& file : package.files) {
        if (file.compressed) {
            entries.addCompressed(file.name, file.data, file.fileTime, file.fileDate);
        } else {
            entries.addStored(file.name, file.data, file.fileTime, file.fileDate);
        }
    }
    entries.addEnd();
    appendBytes(out, entries.bytes);
    return out;
}

inline std::vector<uint8_t> archiveBytes(const TestPackage& package) {
    std::vector<uint8_t> out = headerBytes(packageHeader(package));
    appendBytes(out, archiveBody(package));
    return out;
}

// The DOS-format installer image around the archive, as dosinst-pack writes it.
inline std::vector<uint8_t> dosImage(const std::vector<uint8_t>& archive) {
    std::vector<uint8_t> image;
    std::string error;
    if (!buildDosImage(archive, dosStub(), &image, &error)) {
        image.clear();
    }
    return image;
}

// Bytes of a given length whose content says where they are, so a misplaced block shows.
inline std::vector<uint8_t> patternBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = (uint8_t)(x >> 16);
    }
    return bytes;
}
