// The tool's reader of install archives over an in-memory file.
#include "pack/archive_reader.h"

#include <cstring>

#include "archive/byte_order.h"
#include "archive/lzw.h"
#include "archive/placement.h"
#include "pack/archive_names.h"
#include "pack/elf_end.h"
#include "pack/lzw_reader.h"

namespace {

// Finds an install archive inside a larger file, decodes its header blocks and walks its file
// records, reporting the first fault with an absolute file offset. locateArchive fixes the start
// and the limit that later reads respect; openArchive decodes the message and version blocks and
// leaves firstRecord for readArchiveEntry, which moves a position from record to record until the
// end record. checkArchive runs the whole chain without keeping file data. Failures pass through
// this helper, whose false result lets a caller report and return in one statement.
bool fail(ArchiveProblem* problem, uint64_t offset, const std::string& text) {
    problem->offset = offset;
    problem->text = text;
    return false;
}

std::string limitName(const ArchivePlace& place) {
    return place.limitIsHeaderArea ? "the MZ header area" : "the file";
}

std::string cutShortText(const ArchivePlace& place) {
    return " by the end of " + limitName(place);
}

// One LZW stream at pos within the archive area.
bool readStream(const uint8_t* bytes, const ArchivePlace& place, uint64_t pos, uint32_t count,
                uint8_t* out, const std::string& what, uint64_t* length, ArchiveProblem* problem) {
    // A position at or past the limit leaves zero bytes; the plain subtraction would wrap to a
    // huge unsigned count.
    size_t available = pos < place.archiveLimit ? (size_t)(place.archiveLimit - pos) : 0;
    LzwReadResult result = readLzwStream(bytes + pos, available, count, out);
    if (!result.sound) {
        std::string text = what + ": " + result.fault;
        // This compares the decoder's exact wording. If that text changes there, the message
        // silently loses the part that says which limit was reached.
        if (result.fault == "stream cut short") {
            text += cutShortText(place);
        }
        return fail(problem, pos + result.faultOffset, text);
    }
    *length = result.length;
    return true;
}

}  // namespace

// Fills *place step by step, so after a failed magic check it still holds the start and limit that
// describeProblem needs. For an ELF file the image starts where the ELF part ends, and the archive
// offset is counted from there; otherwise the image starts at 0.
bool locateArchive(const uint8_t* bytes, size_t size, ArchivePlace* place, ArchiveProblem* problem) {
    *place = ArchivePlace{};
    if (isElfFile(bytes, size)) {
        std::string why;
        uint64_t end;
        if (!elfImageEnd(bytes, size, &end, &why)) {
            return fail(problem, 0, why);
        }
        place->hostInstaller = true;
        place->imageStart = end;
    }
    // The installer reads 28 bytes into a zero-filled buffer, so a short image reads as zeros.
    uint8_t mz[MZ_FIXED_HEADER_SIZE] = {};
    uint64_t present = size - place->imageStart;
    std::memcpy(mz, bytes + place->imageStart, present < sizeof mz ? (size_t)present : sizeof mz);
    place->archiveStart = place->imageStart + archiveOffset(mz);
    place->archiveLimit = size;
    // The word at offset 8 counts 16-byte paragraphs: a value of 32 makes a header area of 512
    // bytes. It becomes the archive's limit only if it reaches past the archive's start and ends
    // before the file does; otherwise the file's end is the limit.
    uint64_t headerArea = (uint64_t)readLe16(mz + 8) * 16;
    if (mz[0] == 'M' && mz[1] == 'Z' && place->imageStart + headerArea > place->archiveStart) {
        uint64_t end = place->imageStart + headerArea;
        if (end < size) {
            place->archiveLimit = end;
            place->limitIsHeaderArea = true;
        }
    }
    // The length test must come first, since memcmp reads four bytes from the archive's start.
    if (place->archiveStart + 4 > size ||
        std::memcmp(bytes + place->archiveStart, "\x59\x19\x31\x64", 4) != 0) {
        return fail(problem, place->archiveStart,
                    "no install archive: wrong magic where the archive must begin");
    }
    return true;
}

// Reads the blocks in their fixed order. No block stores its coded length, so each one's start is
// known only after the one before it has been decoded. The offsets 6, 8 and 10 in the header
// messages are the places of the faulty fields within the header.
bool openArchive(const uint8_t* bytes, size_t size, ArchiveInfo* info, ArchiveProblem* problem) {
    *info = ArchiveInfo{};
    if (!locateArchive(bytes, size, &info->place, problem)) {
        return false;
    }
    const ArchivePlace& place = info->place;
    uint64_t start = place.archiveStart;
    if (start + INSTALL_HEADER_SIZE > place.archiveLimit) {
        return fail(problem, start, "install header cut short" + cutShortText(place));
    }
    readInstallHeader(bytes + start, &info->header);
    const InstallHeader& header = info->header;
    if (header.messageSize == 0 || header.messageSize > (uint16_t)HEADER_MAX_MESSAGE_SIZE) {
        return fail(problem, start + 6,
                    "header: message size " + std::to_string(header.messageSize) +
                        " outside 1 to 32767");
    }
    if (header.versionCount < 0 || header.versionCount > HEADER_MAX_VERSION_COUNT) {
        return fail(problem, start + 8,
                    "header: version count " + std::to_string(header.versionCount) +
                        " outside 0 to 2978");
    }
    // The directory is later used as a C string, so a NUL must lie within its fixed field.
    if (std::memchr(header.defaultDir, 0, INSTALL_DIR_SIZE) == nullptr) {
        return fail(problem, start + 10, "header: default directory without its terminating NUL");
    }

    uint64_t pos = start + INSTALL_HEADER_SIZE;
    info->messageOffset = pos;
    info->messageText.resize(header.messageSize);
    if (!readStream(bytes, place, pos, header.messageSize, info->messageText.data(),
                    "message block", &info->messageLength, problem)) {
        return false;
    }
    pos += info->messageLength;

    // With a version count of zero there is no version stream at all, and the first file record
    // follows the message block directly.
    if (header.versionCount > 0) {
        uint32_t tableSize = (uint32_t)header.versionCount * VERSION_RECORD_SIZE;
        std::vector<uint8_t> table(tableSize);
        info->versionOffset = pos;
        if (!readStream(bytes, place, pos, tableSize, table.data(), "version block",
                        &info->versionLength, problem)) {
            return false;
        }
        for (int16_t i = 0; i < header.versionCount; ++i) {
            VersionRecord record;
            readVersionRecord(table.data() + (size_t)i * VERSION_RECORD_SIZE, &record);
            std::string which = "version block: record " + std::to_string(i);
            // Records exist only in the decoded table and have no file offset of their own, so
            // each fault in one is reported at the start of the version stream, with the record's
            // index in the text.
            if (record.isLabel > 1) {
                return fail(problem, pos, which + " is neither a label (1) nor a member (0)");
            }
            if (i == 0 && record.isLabel != 1) {
                return fail(problem, pos, which + " does not open a group with a label");
            }
            if (std::memchr(record.name, 0, VERSION_NAME_SIZE) == nullptr) {
                return fail(problem, pos, which + ": name without its terminating NUL");
            }
            info->versions.push_back(record);
        }
        pos += info->versionLength;
    }
    info->firstRecord = pos;
    return true;
}

// Returns the kind of record at *pos and moves *pos past it only for a file or the end record; on
// damage it stays at the record. With data null the contents are still checked but not kept.
int readArchiveEntry(const uint8_t* bytes, const ArchiveInfo& info, uint64_t* pos,
                     ArchiveEntry* entry, std::vector<uint8_t>* data, ArchiveProblem* problem) {
    const ArchivePlace& place = info.place;
    *entry = ArchiveEntry{};
    entry->recordOffset = *pos;
    uint64_t left = *pos < place.archiveLimit ? place.archiveLimit - *pos : 0;
    // Too few bytes for a record is always damage, because even the end record has full size.
    // Leftover zeros may be padding, so the text then speaks of the end record and not of a broken
    // file record. With nothing left the loop does not run and padding stays true.
    if (left < FILE_RECORD_SIZE) {
        bool padding = true;   // a DOS image pads its header area with zeros to a paragraph
        for (uint64_t i = 0; i < left; ++i) {
            padding = padding && bytes[*pos + i] == 0;
        }
        std::string text = !padding    ? "file record cut short" + cutShortText(place)
                           : left == 0 ? "end record missing before the end of " + limitName(place)
                                       : "end record missing or cut short" + cutShortText(place);
        fail(problem, *pos, text);
        return ENTRY_DAMAGED;
    }
    readFileRecord(bytes + *pos, &entry->record);
    const FileRecord& record = entry->record;
    if (record.size == 0) {
        *pos += FILE_RECORD_SIZE;
        return ENTRY_END;
    }
    if (record.size > 0x7FFFFFFFu) {
        fail(problem, *pos, "file record: size " + std::to_string(record.size) +
                                " above 2147483647");
        return ENTRY_DAMAGED;
    }
    if (const char* fault = archiveNameFault(record.name)) {
        fail(problem, *pos + 4, std::string("file record: ") + fault);
        return ENTRY_DAMAGED;
    }
    std::string what = std::string("file ") + record.name;
    uint64_t at = *pos + FILE_RECORD_SIZE;
    entry->dataOffset = at;
    if (data != nullptr) {
        data->clear();
    }
    if (record.compressed == 0) {
        // The subtraction cannot wrap: a whole record fitted below the limit, so its data starts
        // at the limit at the latest.
        if (place.archiveLimit - at < record.size) {
            fail(problem, at, what + ": stored data cut short" + cutShortText(place) + " (" +
                                  std::to_string(place.archiveLimit - at) + " of " +
                                  std::to_string(record.size) + " bytes)");
            return ENTRY_DAMAGED;
        }
        if (data != nullptr) {
            data->assign(bytes + at, bytes + at + record.size);
        }
        at += record.size;
    } else {
        // A compressed file is a run of separate streams, each decoding to LZW_CHUNK_SIZE bytes
        // except perhaps the last. At 16,384 bytes a chunk, a file of 40,000 gives 16,384, 16,384
        // and 7,232.
        uint32_t remaining = record.size;
        uint32_t chunk = 0;
        std::vector<uint8_t> scratch;
        while (remaining > 0) {
            uint32_t count = remaining < LZW_CHUNK_SIZE ? remaining : (uint32_t)LZW_CHUNK_SIZE;
            uint8_t* out;
            if (data != nullptr) {
                size_t done = data->size();
                // The output pointer is taken after resize, which may move the buffer.
                data->resize(done + count);
                out = data->data() + done;
            } else {
                // Decoding cannot be skipped even when the data is unwanted: only the decoder
                // tells where the next chunk starts.
                scratch.resize(count);
                out = scratch.data();
            }
            uint64_t length;
            if (!readStream(bytes, place, at, count, out,
                            what + ", chunk " + std::to_string(chunk), &length, problem)) {
                // Chunks decoded before the fault are discarded, so a caller does not get part of
                // a file.
                if (data != nullptr) {
                    data->clear();
                }
                return ENTRY_DAMAGED;
            }
            at += length;
            remaining -= count;
            ++chunk;
        }
    }
    entry->dataLength = at - entry->dataOffset;
    *pos = at;
    return ENTRY_FILE;
}

// Stops at the end record; bytes after it are not examined.
bool checkArchive(const uint8_t* bytes, size_t size, ArchiveProblem* problem) {
    ArchivePlace place;
    if (!locateArchive(bytes, size, &place, problem)) {
        return false;
    }
    const uint8_t* mz = bytes + place.imageStart;
    // This test comes before openArchive so that a header area that is too small is named as such.
    // An area reaching exactly to the file's end passes, although limitIsHeaderArea is false then
    // too.
    if (size - place.imageStart >= MZ_FIXED_HEADER_SIZE && mz[0] == 'M' && mz[1] == 'Z' &&
        !place.limitIsHeaderArea) {
        uint64_t headerArea = (uint64_t)readLe16(mz + 8) * 16;
        if (place.imageStart + headerArea < size) {
            return fail(problem, place.imageStart + 8,
                        "the MZ header area (" + std::to_string(headerArea) +
                            " bytes) does not cover the archive, so DOS would load it as code");
        }
    }
    ArchiveInfo info;
    if (!openArchive(bytes, size, &info, problem)) {
        return false;
    }
    uint64_t pos = info.firstRecord;
    for (;;) {
        ArchiveEntry entry;
        int kind = readArchiveEntry(bytes, info, &pos, &entry, nullptr, problem);
        if (kind == ENTRY_END) {
            return true;
        }
        if (kind == ENTRY_DAMAGED) {
            return false;
        }
    }
}

namespace {

std::string describeOffset(const ArchiveProblem& problem, const ArchivePlace& place) {
    std::string text = " at offset " + std::to_string(problem.offset);
    // The second number counts from the archive's start: offset 518 with the archive at 512 adds
    // "archive offset 6". For an archive at 0 both numbers would be equal, so it is left out.
    if (problem.offset >= place.archiveStart && place.archiveStart > 0) {
        text += " (archive offset " + std::to_string(problem.offset - place.archiveStart) + ")";
    }
    return text;
}

}  // namespace

std::string describeProblem(const std::string& file, const ArchiveProblem& problem,
                            const ArchivePlace& place) {
    return file + ": " + problem.text + describeOffset(problem, place);
}
