// Laying out the archive's blocks in the order the installer reads them.
#include "pack/format/archive_writer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "archive/file_record.h"
#include "archive/install_header.h"
#include "archive/lzw.h"
#include "pack/format/lzw_encoder.h"

namespace {

// Builds an install archive in one growing buffer: header, message stream, an optional version
// stream, then a record and data for each file, closed by an all-zero record. The header limits
// are checked before the output is touched, but the file limits only after the first blocks are
// written, so a false result can leave a partial archive that the caller must discard. The files
// are walked twice: the first walk cuts them into chunk jobs, codeChunks fills in the streams, and
// the second walk needs the finished stream sizes to choose between coded and stored data.
void append(std::vector<uint8_t>* out, const std::vector<uint8_t>& bytes) {
    out->insert(out->end(), bytes.begin(), bytes.end());
}

// A block that is one stream: message text or version table.
bool appendStream(std::vector<uint8_t>* archive, const std::vector<uint8_t>& bytes,
                  const char* what, std::string* error) {
    std::vector<uint8_t> stream = encodeLzw(bytes.data(), bytes.size());
    // The limit applies to the coded size, so it can only be tested after encoding. On failure
    // nothing has been appended.
    if (stream.size() > LZW_STREAM_MAX_BYTES) {
        *error = std::string("the ") + what + " codes into " + std::to_string(stream.size()) +
                 " bytes; one stream may occupy at most 65535";
        return false;
    }
    append(archive, stream);
    return true;
}

// The data pointer borrows from the input's file bytes, which must stay in place until the coding
// is done; the stream is the job's own.
struct ChunkJob {
    const uint8_t* data;
    size_t count;
    std::vector<uint8_t> stream;
};

// Codes every chunk of every file; chunks are independent streams, so threads may take them in
// any order while the archive keeps them in file order.
void codeChunks(std::vector<ChunkJob>* jobs, unsigned threads) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic counter hands each index to exactly one thread, and the job vector is not
        // resized meanwhile, so the threads write to separate elements and need no lock.
        for (size_t i; (i = next.fetch_add(1)) < jobs->size();) {
            (*jobs)[i].stream = encodeLzw((*jobs)[i].data, (*jobs)[i].count);
        }
    };
    // The calling thread works too, so one fewer is started: 3 chunks with 8 threads allowed gives
    // 3 workers, 2 of them new. With no chunks the minimum is 0 and is raised to 1.
    threads = std::max(1u, std::min<unsigned>(threads, (unsigned)jobs->size()));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    // The threads hold references to the local counter and to the jobs, so they must end before
    // this function returns; the joins also make the streams complete for the caller.
    for (std::thread& thread : pool) {
        thread.join();
    }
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
    InstallHeader header{};
    header.magic1 = ARCHIVE_MAGIC1;
    header.magic2 = ARCHIVE_MAGIC2;
    header.requiredKb = input.requiredKb;
    header.messageSize = (uint16_t)input.messageText.size();
    header.versionCount = (int16_t)input.versions.size();
    // The header starts zeroed and the length check above leaves at least one byte free, so the
    // directory stays zero-terminated.
    std::memcpy(header.defaultDir, input.defaultDir.data(), input.defaultDir.size());

    // This only sizes the reservation; if a stream turns out longer than estimated, the vector
    // grows as usual.
    size_t largest = INSTALL_HEADER_SIZE + input.messageText.size() * 2 + input.versions.size() * 44;
    for (const PackFile& file : input.files) {
        largest += FILE_RECORD_SIZE + file.data.size();
    }
    archive->clear();
    archive->reserve(largest + FILE_RECORD_SIZE);   // no file grows: stored when coding would not shrink it
    archive->resize(INSTALL_HEADER_SIZE);
    writeInstallHeader(&header, archive->data());
    if (!appendStream(archive, input.messageText, "message text", error)) {
        return false;
    }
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
    std::vector<ChunkJob> jobs;
    std::vector<size_t> firstJob;   // per file, its first chunk's job
    for (const PackFile& file : input.files) {
        // An empty file is refused because a record of size 0 marks the end of the archive.
        if (file.data.empty() || file.data.size() > 0x7FFFFFFFu) {
            *error = file.dosName + ": a file must have 1 to 2147483647 bytes";
            return false;
        }
        if (file.dosName.empty() || file.dosName.size() >= FILE_NAME_SIZE) {
            *error = file.dosName + ": not a DOS 8.3 name";
            return false;
        }
        firstJob.push_back(jobs.size());
        bool store = input.store || file.store;
        // A stored file adds no jobs, so its range in firstJob is empty.
        for (size_t at = 0; !store && at < file.data.size(); at += LZW_CHUNK_SIZE) {
            size_t count = std::min(file.data.size() - at, (size_t)LZW_CHUNK_SIZE);
            jobs.push_back(ChunkJob{file.data.data() + at, count, {}});
        }
    }
    // The closing element gives the last file an end too. Files of 40,000 bytes, one stored, and
    // 16,384 bytes give 3, 0 and 1 jobs, so firstJob holds 0, 3, 3, 4.
    firstJob.push_back(jobs.size());
    codeChunks(&jobs, input.jobs);

    for (size_t f = 0; f < input.files.size(); ++f) {
        const PackFile& file = input.files[f];
        // Each chunk of 16,384 bytes is a stream of its own; the file is compressed only when
        // all its chunks together are smaller than the data.
        uint64_t codedSize = 0;
        for (size_t j = firstJob[f]; j < firstJob[f + 1]; ++j) {
            codedSize += jobs[j].stream.size();
        }
        // The store flags must be tested again here: a stored file has no jobs and a codedSize of
        // 0, which would otherwise pass as smaller than the data. Equal sizes are stored.
        bool compress = !input.store && !file.store && codedSize < file.data.size();
        FileRecord record{};
        record.size = (uint32_t)file.data.size();
        std::memcpy(record.name, file.dosName.data(), file.dosName.size());
        record.compressed = compress ? 1 : 0;
        record.fileTime = file.stamp.time;
        record.fileDate = file.stamp.date;
        size_t recordAt = archive->size();
        archive->resize(recordAt + FILE_RECORD_SIZE);
        // The address is taken after the resize, which may have moved the buffer.
        writeFileRecord(&record, archive->data() + recordAt);
        if (compress) {
            for (size_t j = firstJob[f]; j < firstJob[f + 1]; ++j) {
                append(archive, jobs[j].stream);
            }
        } else {
            append(archive, file.data);
        }
        // The byte count covers the data alone, without the file's record.
        packed->push_back(PackedFile{compress, compress ? codedSize : file.data.size()});
    }
    size_t endAt = archive->size();
    archive->resize(endAt + FILE_RECORD_SIZE, 0);   // the end record: size 0, all zero
    return true;
}
