// dosinst-pack list: what an archive holds, as text or as JSON.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/cp437.h"
#include "common/dos_time.h"
#include "common/utf8.h"
#include "dialogs/message_text.h"
#include "pack/format/archive_reader.h"
#include "pack/format/dos_load_module.h"
#include "pack/cli/command_table.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"

namespace {

// Lists an installer's archive as text or JSON and fails afterwards if anything in it is damaged.
// runList reads the file into memory, readListing walks it into a Listing beside the ArchiveInfo,
// and one of the two printers turns that pair into output. The listing goes out before the damage
// is thrown as a PackError, so a damaged archive still shows what could be read. Text needs an
// archive that opened, while JSON is printed even when the file could not be read, with null for
// what is unknown.
struct ListOptions {
    std::string file;
    bool json = false;
};

// One section of the message text. An empty firstLine also tells readSections that it is still
// looking for the section's first line with text.
struct Section {
    std::string name;        // code page 437 bytes
    std::string firstLine;   // the first body line that is not blank
};

// What readListing found. The defaults describe a file of which nothing is known, and runList
// prints them as they are when the file cannot be read. files and sums run in parallel: the entry
// at one index belongs to the sum result at the same index.
struct Listing {
    // How far the archive could be read: a damaged one is listed up to its damage.
    bool located = false;
    bool headerRead = false;
    std::vector<Section> sections;
    unsigned linesBeforeSections = 0;
    std::vector<ArchiveEntry> files;
    std::vector<int> sums;   // per file, how it compares with the checksum block (SUM_...)
    // True only when the walk reached the end record. endOffset is also set when damage stops the
    // walk, so it is the end record's place only while this is true.
    bool endRecord = false;
    uint64_t endOffset = 0;
    // Also true for an archive walked to its end, when a file's sum is wrong or the checksum block
    // is damaged.
    bool damaged = false;
    bool problemHasOffset = true;   // false when the file could not be read at all
    ArchiveProblem problem;
    uint32_t dosMemory = 0;   // conventional memory the installation needs on DOS; 0: no DOS build
};

// The file's sum as 32 hex digits: the plain sum, then the weighted one.
std::string sumText(const FileSum& sum) {
    // Two sums of 16 digits each and the closing zero byte. Sums of 1 and 2 give fifteen zeros and
    // 1, then fifteen zeros and 2.
    char text[33];
    std::snprintf(text, sizeof text, "%016" PRIX64 "%016" PRIX64, sum.plain, sum.weighted);
    return text;
}

const char* blockStateName(const ArchiveInfo& info) {
    switch (info.checksums.state) {
    case CHECKSUMS_PRESENT: return "present";
    case CHECKSUMS_DAMAGED: return "damaged";
    default: return "absent";
    }
}

// Text of a fixed-width field, which may fill its width without a zero byte, so the search is
// bounded by the width. With a width of 4, the bytes A, B, 0, C give "AB", and A, B, C, D give all
// four.
std::string fieldText(const char* field, size_t width) {
    const void* nul = std::memchr(field, 0, width);
    return std::string(field, nul ? (const char*)nul - field : width);
}

// The sections as the installer reads them (dialogs/message_text.h).
void readSections(const std::vector<uint8_t>& text, Listing* listing) {
    // Cut to the limit before the cast, since a larger size would wrap in 16 bits. Text beyond the
    // limit is not listed.
    uint16_t size = (uint16_t)std::min<size_t>(text.size(), MESSAGE_TEXT_MAX_SIZE);
    FarBlock block = dosFarOfNear(text.data(), size);
    MessageText reader;
    openMessageText(&reader, &block, size);
    for (int16_t pos = 0; pos < reader.size; pos = nextMessageLine(&reader, pos)) {
        int16_t end = messageLineEnd(&reader, pos);
        std::string line((const char*)text.data() + pos, (size_t)(end - pos));
        if (isSectionLine(&reader, pos)) {
            // The first byte is the section mark and no part of the name.
            listing->sections.push_back(Section{line.substr(1), ""});
        } else if (listing->sections.empty()) {
            ++listing->linesBeforeSections;
        } else if (listing->sections.back().firstLine.empty()) {
            // A 0xFF inside a body line ends the section there.
            std::string shown = line.substr(0, line.find((char)MESSAGE_SECTION_MARK));
            // Without a mark in the line, find gives npos and the whole line is kept. Only spaces
            // count as blank, so a line of three spaces leaves firstLine empty and the next body
            // line is tried.
            if (shown.find_first_not_of(' ') != std::string::npos) {
                listing->sections.back().firstLine = shown;
            }
        }
    }
}

// A JSON string; bytes that are not well-formed UTF-8 (a file name can hold any) become U+FFFD,
// since JSON text cannot carry them.
std::string json(const std::string& utf8) {
    std::string out = "\"";
    for (size_t pos = 0; pos < utf8.size();) {
        uint32_t codePoint;
        size_t length = decodeUtf8(utf8, pos, &codePoint);
        // A length of 0 means no character could be decoded here. One byte is skipped, so the loop
        // moves on and each bad byte gets its own replacement character.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
            continue;
        }
        if (codePoint == '"' || codePoint == '\\') {
            out += '\\';
            out += (char)codePoint;
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", codePoint);
            out += escape;
        } else {
            out.append(utf8, pos, length);
        }
        pos += length;
    }
    return out + "\"";
}

// For strings taken from the archive, which are code page 437. The file's path and the problem's
// text go to json directly; converting those here would garble their non-ASCII characters.
std::string jsonCp437(const std::string& bytes) {
    return json(cp437ToUtf8(bytes));
}

// Text for a terminal: code page 437 glyphs, but control bytes as a visible dot.
std::string shown(const std::string& bytes) {
    // The loop takes bytes as unsigned, because a negative char would index before the start of
    // the table. An escape byte, 0x1B, comes out as U+00B7, so control sequences in the archive do
    // not act on the terminal.
    std::string out;
    for (unsigned char c : bytes) {
        appendUtf8(out, c < 0x20 || c == 0x7F ? 0xB7 : CP437_TO_UNICODE[c]);
    }
    return out;
}

// Called only after the archive opened, so the place and header are filled in; the files may still
// stop short at damage.
void printText(const std::string& file, const ArchiveInfo& info, const Listing& listing) {
    const InstallHeader& header = info.header;
    std::printf("%s: %s, archive at offset %" PRIu64 "\n", shownText(file).c_str(),
                info.place.hostInstaller ? "host installer" : "DOS-format installer",
                info.place.archiveStart);
    std::printf("default directory: %s\n",
                shown(fieldText(header.defaultDir, INSTALL_DIR_SIZE)).c_str());
    std::printf("required space: %d KB\n", header.requiredKb);
    if (listing.dosMemory != 0) {
        std::printf("memory on DOS: %s bytes of conventional memory\n",
                    withThousands(listing.dosMemory).c_str());
    }
    std::printf("message text: %u bytes, %zu sections", header.messageSize, listing.sections.size());
    if (listing.linesBeforeSections > 0) {
        std::printf(", %u lines before the first section", listing.linesBeforeSections);
    }
    std::printf("\n");
    for (const Section& section : listing.sections) {
        std::printf("  [%s] %s\n", shown(section.name).c_str(), shown(section.firstLine).c_str());
    }
    if (header.versionCount == 0) {
        std::printf("full installation (no version table)\n");
    } else {
        std::printf("update package: %d version records\n", header.versionCount);
        for (const VersionRecord& record : info.versions) {
            std::string name = shown(fieldText(record.name, VERSION_NAME_SIZE));
            if (record.isLabel) {
                std::printf("  version %s\n", name.c_str());
            } else {
                std::printf("    %-12s %10" PRIu32 " bytes  CRC-32 %08" PRIX32 "\n", name.c_str(),
                            record.size, record.crc);
            }
        }
    }
    std::printf("files:\n");
    // Sums the files' own sizes, not the bytes they take in the archive. It is 64 bits wide
    // because the 32-bit sizes of several files can add up to more than 32 bits hold.
    uint64_t total = 0;
    for (size_t i = 0; i < listing.files.size(); ++i) {
        const ArchiveEntry& entry = listing.files[i];
        const FileRecord& record = entry.record;
        std::printf("  %-12s %10" PRIu32 "  %-10s %10" PRIu64 "  %s  sum %s%s\n",
                    shown(fieldText(record.name, FILE_NAME_SIZE)).c_str(), record.size,
                    record.compressed ? "compressed" : "stored", entry.dataLength,
                    formatDosStamp(DosStamp{record.fileTime, record.fileDate}).c_str(),
                    sumText(entry.sum).c_str(), listing.sums[i] == SUM_WRONG ? "  WRONG" : "");
        total += record.size;
    }
    switch (info.checksums.state) {
    case CHECKSUMS_PRESENT:
        std::printf("checksum block: present, %" PRIu32 " entries\n", info.checksums.fileCount);
        break;
    case CHECKSUMS_DAMAGED:
        std::printf("checksum block: damaged\n");
        break;
    default:
        std::printf("checksum block: absent (the installer cannot tell damaged files)\n");
    }
    // Left out when damage stopped the walk, as count and total would then cover only the files
    // before it.
    if (listing.endRecord) {
        std::printf("%zu files, %" PRIu64 " bytes; end record at offset %" PRIu64 "\n",
                    listing.files.size(), total, listing.endOffset);
    }
}

// Writes every top-level key whatever was read, with null or an empty array for what is missing,
// so a parser can rely on the same keys. It must therefore work with a default ArchiveInfo and
// Listing.
void printJson(const std::string& file, const ArchiveInfo& info, const Listing& listing) {
    const InstallHeader& header = info.header;
    std::printf("{\n  \"file\": %s,\n", json(file).c_str());
    if (listing.located) {
        std::printf("  \"kind\": \"%s\",\n", info.place.hostInstaller ? "host" : "dos");
        std::printf("  \"archiveOffset\": %" PRIu64 ",\n", info.place.archiveStart);
    } else {
        std::printf("  \"kind\": null,\n  \"archiveOffset\": null,\n");
    }
    if (listing.headerRead) {
        std::printf("  \"header\": {\"requiredKb\": %d, \"messageSize\": %u, \"versionCount\": %d, "
                    "\"defaultDir\": %s},\n",
                    header.requiredKb, header.messageSize, header.versionCount,
                    jsonCp437(fieldText(header.defaultDir, INSTALL_DIR_SIZE)).c_str());
    } else {
        std::printf("  \"header\": null,\n");
    }
    if (listing.dosMemory != 0) {
        std::printf("  \"dosMemory\": %" PRIu32 ",\n", listing.dosMemory);
    } else {
        std::printf("  \"dosMemory\": null,\n");
    }
    std::printf("  \"linesBeforeSections\": %u,\n  \"sections\": [", listing.linesBeforeSections);
    for (size_t i = 0; i < listing.sections.size(); ++i) {
        // The comma goes before each element but the first, so no element needs to know whether it
        // is the last. The closing bracket gets its own line only when the array has elements.
        std::printf("%s\n    {\"name\": %s, \"firstLine\": %s}", i ? "," : "",
                    jsonCp437(listing.sections[i].name).c_str(),
                    jsonCp437(listing.sections[i].firstLine).c_str());
    }
    std::printf("%s],\n  \"versions\": [", listing.sections.empty() ? "" : "\n  ");
    // Groups as the scan sees them: each label with the members up to the next label.
    size_t groups = 0;
    // The loop has no step of its own: the inner loop moves i past the label and its members. For
    // label, member, member, label, the first group takes records 0 to 2 and the second starts at
    // 3. The first record heads a group whatever its isLabel says.
    for (size_t i = 0; i < info.versions.size();) {
        std::printf("%s\n    {\"label\": %s, \"members\": [", groups++ ? "," : "",
                    jsonCp437(fieldText(info.versions[i].name, VERSION_NAME_SIZE)).c_str());
        size_t members = 0;
        for (++i; i < info.versions.size() && !info.versions[i].isLabel; ++i) {
            const VersionRecord& record = info.versions[i];
            std::printf("%s{\"name\": %s, \"size\": %" PRIu32 ", \"crc32\": %" PRIu32 "}",
                        members++ ? ", " : "",
                        jsonCp437(fieldText(record.name, VERSION_NAME_SIZE)).c_str(), record.size,
                        record.crc);
        }
        std::printf("]}");
    }
    // The joined string is a temporary that lives until printf returns, so its c_str stays valid
    // for the call.
    std::printf("%s],\n  \"checksums\": %s,\n  \"files\": [", groups ? "\n  " : "",
                listing.headerRead ? (std::string("\"") + blockStateName(info) + "\"").c_str()
                                   : "null");
    for (size_t i = 0; i < listing.files.size(); ++i) {
        const ArchiveEntry& entry = listing.files[i];
        const FileRecord& record = entry.record;
        // Split below by position: characters 0 to 9 are the date, character 10 is skipped and the
        // rest is the time. A change to the layout formatDosStamp gives must be matched here.
        std::string stamp = formatDosStamp(DosStamp{record.fileTime, record.fileDate});
        std::printf("%s\n    {\"name\": %s, \"size\": %" PRIu32 ", \"compressed\": %s, "
                    "\"archiveBytes\": %" PRIu64 ", \"date\": \"%s\", \"time\": \"%s\", "
                    "\"offset\": %" PRIu64 ", \"sum\": \"%s\", \"sumMatches\": %s}",
                    i ? "," : "", jsonCp437(fieldText(record.name, FILE_NAME_SIZE)).c_str(),
                    record.size, record.compressed ? "true" : "false", entry.dataLength,
                    stamp.substr(0, 10).c_str(), stamp.substr(11).c_str(), entry.recordOffset,
                    sumText(entry.sum).c_str(),
                    listing.sums[i] == SUM_MATCHES ? "true"
                    : listing.sums[i] == SUM_UNCHECKED ? "null" : "false");
    }
    std::printf("%s],\n  \"endRecord\": %s,\n", listing.files.empty() ? "" : "\n  ",
                listing.endRecord ? "true" : "false");
    if (!listing.damaged) {
        std::printf("  \"problem\": null\n}\n");
    } else if (listing.problemHasOffset) {
        std::printf("  \"problem\": {\"offset\": %" PRIu64 ", \"text\": %s}\n}\n",
                    listing.problem.offset, json(listing.problem.text).c_str());
    } else {
        std::printf("  \"problem\": {\"offset\": null, \"text\": %s}\n}\n",
                    json(listing.problem.text).c_str());
    }
}

// Reads the archive as far as it is sound; false when it could not be opened.
bool readListing(const std::vector<uint8_t>& bytes, ArchiveInfo* info, Listing* listing) {
    if (!openArchive(bytes.data(), bytes.size(), info, &listing->problem)) {
        // What the failed opening got through: the place, then the header (its fields are
        // checked in order, so a problem behind them means they are sound), then the messages.
        ArchivePlace place;
        // Takes the problem of the second search, so that listing->problem keeps the one
        // openArchive reported.
        ArchiveProblem unused;
        listing->located = locateArchive(bytes.data(), bytes.size(), &place, &unused);
        info->place = place;
        // The header ends at archiveStart + INSTALL_HEADER_SIZE. A problem at that offset is
        // already behind it, one a byte earlier is still inside. The place is looked at only when
        // it was located.
        listing->headerRead = listing->located &&
                              listing->problem.offset >= place.archiveStart + INSTALL_HEADER_SIZE;
        if (listing->headerRead && info->messageLength > 0) {
            readSections(info->messageText, listing);
        }
        listing->damaged = true;
        return false;
    }
    listing->located = listing->headerRead = true;
    readSections(info->messageText, listing);
    uint64_t pos = info->firstRecord;
    for (;;) {
        ArchiveEntry entry;
        // Moves pos on to the next record. No buffer is given for the file's data, as the listing
        // shows only the record, the lengths and the sum.
        int kind = readArchiveEntry(bytes.data(), *info, &pos, &entry, nullptr, &listing->problem);
        if (kind == ENTRY_FILE) {
            // The number of files so far is this file's index in the checksum block, counted from
            // 0, so the call must come before the push_back.
            int sum = compareFileSum(bytes.data(), *info, (uint32_t)listing->files.size(), entry);
            if (sum == SUM_WRONG && !listing->damaged) {
                // Listed on, as the walk can go on; the first such file is the problem told.
                listing->problem = fileSumProblem(entry);
                listing->damaged = true;
            }
            listing->files.push_back(entry);
            listing->sums.push_back(sum);
            continue;
        }
        listing->endRecord = kind == ENTRY_END;
        // Needs the final number of files, so it waits for the end of the walk. After damage it is
        // worked out from the files found up to there.
        listing->dosMemory = dosInstallMemory(bytes.data() + info->place.imageStart,
                                              bytes.size() - info->place.imageStart,
                                              info->header.messageSize, info->header.versionCount,
                                              listing->files.size());
        listing->endOffset = entry.recordOffset;
        listing->damaged = listing->damaged || kind == ENTRY_DAMAGED;
        // Told only when nothing else was wrong, so a problem already found is not replaced.
        if (!listing->damaged && info->checksums.state == CHECKSUMS_DAMAGED) {
            listing->problem = blockProblem(*info);
            listing->damaged = true;
        }
        // True even for damage met on the walk: the archive did open, so runList may print the
        // partial listing as text.
        return true;
    }
}

int runList(const ListOptions& options) {
    std::vector<uint8_t> bytes;
    ArchiveInfo info;
    Listing listing;
    try {
        bytes = readInputFile(options.file, PACK_LIMIT_INSTALLER, "an installer");
    } catch (const PackError& error) {
        if (options.json) {
            // Even a file that cannot be read gets its document, for whoever parses the output.
            listing.damaged = true;
            listing.problemHasOffset = false;
            listing.problem.text = error.what();
            printJson(options.file, info, listing);
            std::fflush(stdout);
        }
        // Passes the same error on, so its exit code and message are kept with and without --json.
        throw;
    }
    bool opened = readListing(bytes, &info, &listing);
    if (options.json) {
        printJson(options.file, info, listing);
    } else if (opened) {
        printText(options.file, info, listing);
    }
    // Before the throw, so that the listing is out ahead of the error.
    flushStandardOutput();
    if (listing.damaged) {
        throw PackError(PACK_EXIT_DAMAGED,
                        describeProblem(options.file, listing.problem, info.place));
    }
    return PACK_EXIT_OK;
}

// The options as the command line gives them.
ListOptions parsed;

// Binds the options to parsed, which the parser fills before runListCommand reads it; parsed has
// to outlive the parsing, hence its place at namespace level.
void declareList(CLI::App* command) {
    command->add_option("FILE", parsed.file, "DOS-format or host installer")->required();
    command->add_flag("--json", parsed.json, "Write the listing as JSON");
}

int runListCommand(const CLI::App&) {
    return runList(parsed);
}

}  // namespace

const PackCommand PACK_COMMAND_LIST = {"list", "List what an installer's archive holds.",
                                       declareList, runListCommand};
