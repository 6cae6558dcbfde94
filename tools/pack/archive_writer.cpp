// Laying out the archive's blocks in the order the installer reads them.
#include "pack/archive_writer.h"

#include <cstring>

#include "archive/file_record.h"
#include "archive/install_header.h"
#include "archive/lzw.h"
#include "pack/lzw_encoder.h"
#include "pack/lzw_reader.h"

namespace {

// Builds a complete install archive in memory: header, message stream, optional version stream,
// then a record and data for each file, and an end record. Input limits are checked as the blocks
// are reached, so a failed call may leave *archive partly filled and only *error is meaningful.
// Text and version table must be coded, while each file is coded or stored, whichever is smaller.
void append(std::vector<uint8_t>* out, const std::vector<uint8_t>& bytes) {
    out->insert(out->end(), bytes.begin(), bytes.end());
}

// A block that is one stream: message text or version table.
bool appendStream(std::vector<uint8_t>* archive, const std::vector<uint8_t>& bytes,
                  const char* what, std::string* error) {
    std::vector<uint8_t> stream = encodeLzw(bytes.data(), bytes.size());
    if (stream.size() > LZW_STREAM_MAX_BYTES) {
        *error = std::string("the ") + what + " codes into " + std::to_string(stream.size()) +
                 " bytes; one stream may occupy at most 65535";
        return false;
    }
    append(archive, stream);
    return true;
}

}  // namespace

bool writeArchive(const PackInput& input, std::vector<uint8_t>* archive,
                  std::vector<PackedFile>* packed, std::string* error) {
    if (input.messageText.empty() || input.messageText.size() > (size_t)HEADER_MAX_MESSAGE_SIZE) {
        *error = "the message text has " + std::to_string(input.messageText.size()) +
                 " bytes; it must have 1 to 32767";
        return false;
    }
    if (input.versions.size() > (size_t)HEADER_MAX_VERSION_COUNT) {
        *error = "the version table has " + std::to_string(input.versions.size()) +
                 " records; at most 2978 fit";
        return false;
    }
    if (input.defaultDir.size() >= INSTALL_DIR_SIZE) {
        *error = "the default directory is longer than 79 characters";
        return false;
    }
    // Zero-filling supplies the NUL after the directory, which memcpy does not copy. The length
    // check above leaves room for at least one.
    InstallHeader header{};
    header.magic1 = ARCHIVE_MAGIC1;
    header.magic2 = ARCHIVE_MAGIC2;
    header.requiredKb = input.requiredKb;
    header.messageSize = (uint16_t)input.messageText.size();
    header.versionCount = (int16_t)input.versions.size();
    std::memcpy(header.defaultDir, input.defaultDir.data(), input.defaultDir.size());

    archive->clear();
    archive->resize(INSTALL_HEADER_SIZE);
    writeInstallHeader(&header, archive->data());
    if (!appendStream(archive, input.messageText, "message text", error)) {
        return false;
    }
    // An empty table writes no stream, matching a version count of zero in the header; a reader
    // takes the next bytes as the first file record.
    if (!input.versions.empty()) {
        std::vector<uint8_t> table(input.versions.size() * VERSION_RECORD_SIZE);
        for (size_t i = 0; i < input.versions.size(); ++i) {
            writeVersionRecord(&input.versions[i], table.data() + i * VERSION_RECORD_SIZE);
        }
        if (!appendStream(archive, table, "version table", error)) {
            return false;
        }
    }

    packed->clear();
    std::vector<uint8_t> chunks;
    for (const PackFile& file : input.files) {
        // An empty file cannot be represented, because a record of size 0 marks the end of the
        // archive.
        if (file.data.empty() || file.data.size() > 0x7FFFFFFFu) {
            *error = file.dosName + ": a file must have 1 to 2147483647 bytes";
            return false;
        }
        if (file.dosName.empty() || file.dosName.size() >= FILE_NAME_SIZE) {
            *error = file.dosName + ": not a DOS 8.3 name";
            return false;
        }
        // Each chunk of 16,384 bytes is a stream of its own; the file is compressed only when
        // all its chunks together are smaller than the data.
        chunks.clear();
        bool compress = !input.store;
        // Coding stops as soon as the chunks are no smaller than the whole file, and the partial
        // result is then dropped. For 20,000 bytes, chunks of 15,000 and 5,000 only equal the
        // data, so the file is stored. With input.store set the loop never runs.
        for (size_t at = 0; compress && at < file.data.size(); at += LZW_CHUNK_SIZE) {
            size_t count = file.data.size() - at < LZW_CHUNK_SIZE ? file.data.size() - at
                                                                  : (size_t)LZW_CHUNK_SIZE;
            append(&chunks, encodeLzw(file.data.data() + at, count));
            compress = chunks.size() < file.data.size();
        }
        FileRecord record{};
        record.size = (uint32_t)file.data.size();
        // The record was zero-filled and the name is shorter than its field, so it ends in a NUL.
        std::memcpy(record.name, file.dosName.data(), file.dosName.size());
        record.compressed = compress ? 1 : 0;
        record.fileTime = file.stamp.time;
        record.fileDate = file.stamp.date;
        size_t recordAt = archive->size();
        // Growing the archive may move its buffer, so the record's address is computed afterwards
        // from the saved offset.
        archive->resize(recordAt + FILE_RECORD_SIZE);
        writeFileRecord(&record, archive->data() + recordAt);
        append(archive, compress ? chunks : file.data);
        // Records the form chosen and the bytes the data occupies in the archive, without the file
        // record.
        packed->push_back(PackedFile{compress, compress ? chunks.size() : file.data.size()});
    }
    size_t endAt = archive->size();
    archive->resize(endAt + FILE_RECORD_SIZE, 0);   // the end record: size 0, all zero
    return true;
}
