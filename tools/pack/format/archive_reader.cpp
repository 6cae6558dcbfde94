// The tool's reader of install archives over an in-memory file. The header check, the LZW
// decoder and the walk over the file entries are the installer's own, read through a source over
// the archive area; this file adds where the archive lies, the version records and the names,
// and says what is wrong in words.
#include "pack/format/archive_reader.h"

#include <cstring>

#include "archive/archive_source.h"
#include "archive/byte_order.h"
#include "archive/file_entries.h"
#include "archive/lzw.h"
#include "archive/placement.h"
#include "pack/format/archive_names.h"
#include "pack/format/elf_end.h"

namespace {

// The result is false in every case, so that a caller can record the problem and return in one
// statement.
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

// The archive area, bytes[0, archiveLimit), as the installer's readers see a file.
void openArchiveArea(const uint8_t* bytes, const ArchivePlace& place, MemorySource* memory) {
    // The source starts at byte 0 of the file, not at the archive, so cursor and fault offsets are
    // file offsets and can be reported as they are.
    openMemorySource(memory, bytes, (uint32_t)place.archiveLimit);
}

// Reports where the cursor met the fault, not where the stream began. Only a cut-short stream also
// names the limit it ran into.
bool failAt(ArchiveProblem* problem, const ArchiveFault& fault, const std::string& what,
            const ArchivePlace& place) {
    std::string text = what + ": " + archiveFaultText(fault.kind);
    if (fault.kind == ARCHIVE_LZW_CUT_SHORT) {
        text += cutShortText(place);
    }
    return fail(problem, fault.offset, text);
}

// One LZW stream at pos within the archive area.
bool readStream(const uint8_t* bytes, const ArchivePlace& place, uint64_t pos, uint16_t count,
                uint8_t* out, const std::string& what, uint64_t* length, ArchiveProblem* problem) {
    MemorySource memory;
    openArchiveArea(bytes, place, &memory);
    ArchiveCursor cursor;
    startArchiveCursor(&cursor, &memory.source, (uint32_t)pos);
    // The header or the caller fixes the decoded size beforehand, so any shorter result is a
    // fault; the compressed length is known only from where the cursor stops.
    if (decodeLzwChunk(&cursor, out, count) != count) {
        return failAt(problem, cursor.fault, what, place);
    }
    *length = cursor.offset - pos;
    return true;
}

}  // namespace

// Finds the start of the DOS image, then the archive within it, then the offset where the archive
// area must end. The limit matters because later reads stop there rather than at the end of the
// file.
bool locateArchive(const uint8_t* bytes, size_t size, ArchivePlace* place, ArchiveProblem* problem) {
    *place = ArchivePlace{};
    // In a host installer the DOS image follows the ELF program, so its start is the measured end
    // of that program; otherwise the image starts at 0.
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
    // Cannot wrap: elfImageEnd accepts only ends that lie inside the file, and without an ELF
    // program the start is 0.
    uint64_t present = size - place->imageStart;
    std::memcpy(mz, bytes + place->imageStart, present < sizeof mz ? (size_t)present : sizeof mz);
    place->archiveStart = place->imageStart + archiveOffset(mz);
    place->archiveLimit = size;
    // The word at offset 8 of an MZ header gives the header size in 16-byte paragraphs: a value of
    // 512 means 8192 bytes.
    uint64_t headerArea = (uint64_t)readLe16(mz + 8) * 16;
    // The header area bounds the archive only when it reaches beyond the archive's start. If it
    // also reaches the end of the file or passes it, the file size stays the limit and
    // limitIsHeaderArea stays false.
    if (mz[0] == 'M' && mz[1] == 'Z' && place->imageStart + headerArea > place->archiveStart) {
        uint64_t end = place->imageStart + headerArea;
        if (end < size) {
            place->archiveLimit = end;
            place->limitIsHeaderArea = true;
        }
    }
    // The length test comes first so that memcmp does not read past the end of the file.
    if (place->archiveStart + 4 > size ||
        std::memcmp(bytes + place->archiveStart, "\x59\x19\x31\x64", 4) != 0) {
        // Whatever the file is, it is not one of ours: where the magic was looked for would
        // only puzzle.
        problem->notAnInstaller = true;
        return fail(problem, place->archiveStart, "not an installer");
    }
    return true;
}

// Reads the parts in file order: header, message block, version block. Then it looks for the
// checksum block at the end of the area. File entries are not read here; firstRecord is where
// readArchiveEntry takes over. The place is filled in before later steps can fail, so
// describeProblem can still use it.
bool openArchive(const uint8_t* bytes, size_t size, ArchiveInfo* info, ArchiveProblem* problem) {
    *info = ArchiveInfo{};
    if (!locateArchive(bytes, size, &info->place, problem)) {
        return false;
    }
    const ArchivePlace& place = info->place;
    uint64_t start = place.archiveStart;
    // Measured against the archive limit, not the file size: code behind an MZ header area must
    // not be read as a header.
    if (start + INSTALL_HEADER_SIZE > place.archiveLimit) {
        return fail(problem, start, "install header cut short" + cutShortText(place));
    }
    MemorySource memory;
    openArchiveArea(bytes, place, &memory);
    ArchiveCursor cursor;
    startArchiveCursor(&cursor, &memory.source, (uint32_t)start);
    (void)readInstallHeaderAt(&cursor, &info->header);   // all 90 bytes are there: tested above
    const InstallHeader& header = info->header;
    uint16_t fieldOffset;
    // Also sets fieldOffset, which turns the fault into the file offset of the offending field.
    uint16_t fault = headerFault(&header, &fieldOffset);
    if (fault != ARCHIVE_SOUND) {
        // The default directory fault has no number to show, so this value is used only for the
        // other header faults.
        std::string value = fault == ARCHIVE_HEADER_MESSAGE_SIZE
                                ? std::to_string(header.messageSize)
                                : std::to_string(header.versionCount);
        std::string text = std::string("header: ") + archiveFaultText(fault);
        if (fault != ARCHIVE_HEADER_DEFAULT_DIR) {
            text += " (" + value + ")";
        }
        return fail(problem, start + fieldOffset, text);
    }

    // The blocks are compressed and follow each other directly, so each must be decoded to learn
    // where the next one begins.
    uint64_t pos = start + INSTALL_HEADER_SIZE;
    info->messageOffset = pos;
    info->messageText.resize(header.messageSize);
    if (!readStream(bytes, place, pos, header.messageSize, info->messageText.data(),
                    "message block", &info->messageLength, problem)) {
        return false;
    }
    pos += info->messageLength;

    if (header.versionCount > 0) {
        uint16_t tableSize = (uint16_t)(header.versionCount * VERSION_RECORD_SIZE);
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
            // Faults in a record are reported at the start of the block, because a record inside a
            // compressed stream has no file offset of its own.
            if (record.isLabel > 1) {
                return fail(problem, pos, which + " is neither a label (1) nor a member (0)");
            }
            // Members belong to the label before them, so a member in first position would have no
            // group.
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
    // The file records begin behind the version block, or directly behind the message block when
    // versionCount is 0.
    info->firstRecord = pos;
    // The memory source above still covers the archive area.
    std::vector<uint8_t> buffer(LZW_CHUNK_SIZE);
    findChecksumBlock(&memory.source, (uint32_t)place.archiveStart, (uint32_t)place.archiveLimit,
                      buffer.data(), (uint16_t)buffer.size(), &info->checksums);
    // Set for a damaged block as well, because blockProblem reports this offset. The footer takes
    // the last CHECKSUM_FOOTER_SIZE bytes of the archive area.
    if (info->checksums.state != CHECKSUMS_ABSENT) {
        info->checksumFooter = place.archiveLimit - CHECKSUM_FOOTER_SIZE;
    }
    return true;
}

// Reads one entry and decodes its data to the end, even when data is null, since both the checksum
// and the next entry's position depend on it. *pos moves past a file or the end record but stays
// where it was on damage, so callers must stop at ENTRY_DAMAGED.
int readArchiveEntry(const uint8_t* bytes, const ArchiveInfo& info, uint64_t* pos,
                     ArchiveEntry* entry, std::vector<uint8_t>* data, ArchiveProblem* problem) {
    const ArchivePlace& place = info.place;
    *entry = ArchiveEntry{};
    entry->recordOffset = *pos;
    MemorySource memory;
    openArchiveArea(bytes, place, &memory);
    ArchiveCursor cursor;
    startArchiveCursor(&cursor, &memory.source, (uint32_t)*pos);
    int kind = readFileEntry(&cursor, &entry->record);
    // A record that runs into the limit can mean three things: non-zero bytes are the start of a
    // broken record, no bytes at all mean that the end record is missing, and zeros alone may be
    // padding where the end record should be.
    if (kind == ENTRY_DAMAGED && cursor.fault.kind == ARCHIVE_RECORD_CUT_SHORT) {
        uint64_t left = *pos < place.archiveLimit ? place.archiveLimit - *pos : 0;
        bool padding = true;   // a DOS image pads its header area with zeros to a paragraph
        // With nothing left the loop does not run and padding stays true, which is why the text
        // below tests left == 0 separately.
        for (uint64_t i = 0; i < left; ++i) {
            padding = padding && bytes[*pos + i] == 0;
        }
        std::string text = !padding    ? "file record cut short" + cutShortText(place)
                           : left == 0 ? "end record missing before the end of " + limitName(place)
                                       : "end record missing or cut short" + cutShortText(place);
        fail(problem, *pos, text);
        return ENTRY_DAMAGED;
    }
    if (kind == ENTRY_DAMAGED) {
        fail(problem, cursor.fault.offset, archiveFaultText(cursor.fault.kind));
        return ENTRY_DAMAGED;
    }
    if (kind == ENTRY_END) {
        *pos = cursor.offset;
        return ENTRY_END;
    }
    const FileRecord& record = entry->record;
    // Checked before the name is used in any message, and before a caller can receive it with
    // ENTRY_FILE.
    if (const char* fault = archiveNameFault(record.name)) {
        // The name field starts 4 bytes into the record, so the offset points at the name itself.
        fail(problem, *pos + 4, std::string("file record: ") + fault);
        return ENTRY_DAMAGED;
    }
    std::string what = std::string("file ") + record.name;
    entry->dataOffset = cursor.offset;
    if (data != nullptr) {
        data->clear();
    }
    FileData fileData;
    startFileData(&fileData, &record);
    startFileSum(&entry->sum);
    std::vector<uint8_t> piece(LZW_CHUNK_SIZE);
    // A count of 0 is ambiguous: without a fault the file is complete, with one it is damaged. The
    // cursor's fault must be looked at before the loop ends.
    for (unsigned chunk = 0;; ++chunk) {
        uint16_t got = readFileData(&cursor, &fileData, piece.data());
        if (got == 0 && cursor.fault.kind == ARCHIVE_SOUND) {
            break;
        }
        if (got == 0 && cursor.fault.kind == ARCHIVE_DATA_CUT_SHORT) {
            // Counts the bytes between the start of the data and the limit. With a limit of 5000,
            // data at 4900 and a size of 300, the text says 100 of 300 bytes.
            uint64_t there = place.archiveLimit - entry->dataOffset;
            fail(problem, entry->dataOffset,
                 what + ": stored data cut short" + cutShortText(place) + " (" +
                     std::to_string(there) + " of " + std::to_string(record.size) + " bytes)");
        } else if (got == 0) {
            failAt(problem, cursor.fault, what + ", chunk " + std::to_string(chunk), place);
        }
        // Pieces decoded before the fault are thrown away, so a damaged entry leaves the caller
        // with no partial data.
        if (got == 0) {
            if (data != nullptr) {
                data->clear();
            }
            return ENTRY_DAMAGED;
        }
        addToFileSum(&entry->sum, piece.data(), got);
        if (data != nullptr) {
            // Only the first got bytes are new; the rest of the reused buffer may hold the
            // previous piece.
            data->insert(data->end(), piece.begin(), piece.begin() + got);
        }
    }
    // Must run before compareFileSum, which takes the sum as finished.
    finishFileSum(&entry->sum);
    entry->dataLength = cursor.offset - entry->dataOffset;
    *pos = cursor.offset;
    return ENTRY_FILE;
}

// The index is the entry's position among the file records, counted from 0, since checksums are
// matched by order and not by name. A missing block and a damaged one have results of their own,
// so that neither is mistaken for a bad file.
int compareFileSum(const uint8_t* bytes, const ArchiveInfo& info, uint32_t index,
                   const ArchiveEntry& entry) {
    if (info.checksums.state == CHECKSUMS_ABSENT) {
        return SUM_UNCHECKED;
    }
    if (info.checksums.state == CHECKSUMS_DAMAGED) {
        return SUM_BLOCK_DAMAGED;
    }
    MemorySource memory;
    openArchiveArea(bytes, info.place, &memory);
    ChecksumEntry expected;
    // A checksum entry that cannot be read counts as a mismatch, just like a wrong size or sum.
    if (!readChecksumEntryAt(&memory.source, &info.checksums, index, &expected) ||
        !checksumMatches(&expected, entry.record.size, &entry.sum)) {
        return SUM_WRONG;
    }
    return SUM_MATCHES;
}

ArchiveProblem fileSumProblem(const ArchiveEntry& entry) {
    ArchiveProblem problem;
    problem.offset = entry.dataOffset;
    problem.text = std::string("file ") + entry.record.name +
                   ": its data does not match its checksum (the installer is damaged)";
    return problem;
}

ArchiveProblem blockProblem(const ArchiveInfo& info) {
    ArchiveProblem problem;
    problem.offset = info.checksumFooter;
    problem.text = "checksum block: damaged (it does not match its own sum or the archive area)";
    return problem;
}

// Structural faults end the check at once with *problem filled in. A checksum mismatch does so
// only when damagedFiles is null; otherwise it is added to the list and the walk goes on. The
// result is then false without *problem being written, so the caller has to look at the list too.
bool checkArchive(const uint8_t* bytes, size_t size, ArchiveProblem* problem,
                  std::vector<ArchiveProblem>* damagedFiles) {
    ArchivePlace place;
    if (!locateArchive(bytes, size, &place, problem)) {
        return false;
    }
    const uint8_t* mz = bytes + place.imageStart;
    // Applies only to a complete MZ header whose area did not become the archive limit. With a
    // header area of 512 bytes and an archive at 600, the archive lies in the part DOS loads and
    // the file is refused. An area that reaches the end of the file passes.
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
    // Tested before the walk, because compareFileSum has nothing to compare with when the block is
    // damaged.
    if (info.checksums.state == CHECKSUMS_DAMAGED) {
        *problem = blockProblem(info);
        return false;
    }
    uint64_t pos = info.firstRecord;
    bool sumsMatch = true;
    for (uint32_t index = 0;; ++index) {
        ArchiveEntry entry;
        // No data is asked for: the pieces are only summed, so memory use does not grow with the
        // size of the files.
        int kind = readArchiveEntry(bytes, info, &pos, &entry, nullptr, problem);
        if (kind == ENTRY_END) {
            // Without a block, a header area holds only zero padding behind the end record; a
            // block whose footer is damaged beyond recognition still leaves its bytes there.
            bool onlyZeros = true;
            for (uint64_t at = pos; at < place.archiveLimit && onlyZeros; ++at) {
                onlyZeros = bytes[at] == 0;
            }
            // Outside a header area, bytes behind the end record are not judged when there is no
            // checksum block.
            if (info.checksums.state == CHECKSUMS_ABSENT && place.limitIsHeaderArea &&
                !onlyZeros) {
                return fail(problem, pos,
                            "behind the end record: bytes that are neither padding nor a "
                            "checksum block (one whose footer is damaged?)");
            }
            // At the end record the index equals the number of files read, so it must match the
            // block's count. This catches a block with entries left over after each file has
            // matched.
            if (info.checksums.state == CHECKSUMS_PRESENT && index != info.checksums.fileCount) {
                return fail(problem, info.checksumFooter,
                            "checksum block: it has " + std::to_string(info.checksums.fileCount) +
                                " entries for " + std::to_string(index) + " files");
            }
            return sumsMatch;
        }
        if (kind == ENTRY_DAMAGED) {
            return false;
        }
        // SUM_UNCHECKED passes, so an archive without a checksum block is judged by its structure
        // alone.
        if (compareFileSum(bytes, info, index, entry) == SUM_WRONG) {
            if (damagedFiles == nullptr) {
                *problem = fileSumProblem(entry);
                return false;
            }
            damagedFiles->push_back(fileSumProblem(entry));
            sumsMatch = false;
        }
    }
}

namespace {

// Gives the second offset only when it differs from the first and is not negative: with the
// archive at 8192, a problem at 8300 reads "at offset 8300 (archive offset 108)". A problem in
// front of the archive, such as one in the MZ header, gets the file offset alone.
std::string describeOffset(const ArchiveProblem& problem, const ArchivePlace& place) {
    std::string text = " at offset " + std::to_string(problem.offset);
    if (problem.offset >= place.archiveStart && place.archiveStart > 0) {
        text += " (archive offset " + std::to_string(problem.offset - place.archiveStart) + ")";
    }
    return text;
}

}  // namespace

// The place must come from the same file as the problem, since the archive offset is worked out
// from it.
std::string describeProblem(const std::string& file, const ArchiveProblem& problem,
                            const ArchivePlace& place) {
    if (problem.notAnInstaller) {
        return file + ": " + problem.text;
    }
    return file + ": " + problem.text + describeOffset(problem, place);
}
