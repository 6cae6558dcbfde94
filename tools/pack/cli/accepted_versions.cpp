// The version table's groups: an earlier version's members from a directory or an installer.
#include "pack/cli/accepted_versions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "common/cp437.h"
#include "common/utf8.h"
#include "pack/cli/archive_file.h"
#include "pack/format/archive_names.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"
#include "target_dir/crc32.h"

namespace {

// A version record keeps an earlier file's length in 32 bits.
const uint64_t EARLIER_FILE_LIMIT = 0xFFFFFFFFull;

// What the version table keeps of one file; the DOS name is the key of the map that holds it.
struct Member {
    uint32_t size = 0;
    uint32_t crc = 0;
};

// Gathers the members of one accepted version, from a directory or an installer, into a map by DOS
// name. Problems go through fault, which notes them and clears sound; reading mostly goes on
// afterwards so that one run can tell several. The caller must look at sound before using the map,
// which may be incomplete.
struct GroupReader {
    const AcceptedVersion& version;
    std::string where;
    BuildErrors* errors;
    bool sound = true;

    // An empty whereNoted stands for the place of the whole version; entries of a files list pass
    // their own.
    void fault(const std::string& whereNoted, const std::string& text, int status) {
        noteError(errors, whereNoted.empty() ? where : whereNoted, text, status);
        sound = false;
    }

    // Sums the file piece by piece without holding it whole. The register starts with all bits set
    // and is inverted at the end, just as fromInstaller does for unpacked data, so the same bytes
    // get the same sum from either source.
    Member summed(const std::string& path) {
        Member member;
        uint64_t size = 0;
        uint32_t reg = 0xFFFFFFFFu;
        readInputPieces(path, EARLIER_FILE_LIMIT, "a file of an earlier version",
                        [&](const uint8_t* data, size_t length) {
                            reg = crc32Update(reg, data, (uint32_t)length);
                            size += length;
                        });
        member.size = (uint32_t)size;
        member.crc = ~reg;
        return member;
    }

    // The DOS name a host name of the version stands for; a long name is told with the name
    // DOS would make of it, as for the package's own files.
    bool dosNameOf(const std::string& hostName, const std::string& shown, const std::string& at,
                   std::string* dosName) {
        std::string why;
        if (dosNameFromHost(hostName, dosName, &why)) {
            return true;
        }
        std::string suggestion = suggestedDosName(hostName);
        fault(at, shown + ": the file name \"" + hostName + "\" is " + why +
                      (suggestion.empty()
                           ? std::string()
                           : "; name it as it was installed: files = [{ source = \"" + hostName +
                                 "\", name = \"" + suggestion + "\" }]"),
              PACK_EXIT_USAGE);
        return false;
    }

    // An exclude entry matches by its exact spelling or by the DOS name it stands for. An entry
    // that has no DOS name can still match by spelling.
    bool excluded(const std::string& source, const std::string& dosName) {
        for (const AcceptedFile& left : version.exclude) {
            std::string leftName;
            std::string why;
            bool named = dosNameFromHost(left.source, &leftName, &why);
            if (left.source == source || (named && leftName == dosName)) {
                return true;
            }
        }
        return false;
    }

    // The regular files of the directory, or those that files names; less exclude.
    void fromDirectory(std::map<std::string, Member>* members) {
        const std::string& directory = version.dir;
        std::string slash = directory.empty() || directory.back() == '/' ? "" : "/";
        if (version.hasFiles) {
            for (const AcceptedFile& file : version.files) {
                std::string path = directory + slash + file.source;
                // Links are followed, so a link to a regular file counts as that file.
                struct stat info;
                bool found = stat(path.c_str(), &info) == 0;
                if (!found || !S_ISREG(info.st_mode)) {
                    // errno speaks only for a stat that failed.
                    fault(file.where,
                          path + ": " +
                              (found               ? "not a regular file"
                               : errno == ENOENT   ? "no such file"
                                                   : std::string(std::strerror(errno))),
                          PACK_EXIT_DAMAGED);
                    continue;
                }
                // Without a name of its own, a file goes by the last part of its path: data/a.dat
                // gives a.dat.
                std::string hostName = file.name.empty()
                                           ? std::filesystem::path(file.source).filename().string()
                                           : file.name;
                std::string dosName;
                if (dosNameOf(hostName, path, file.where, &dosName)) {
                    add(members, dosName, summed(path), file.where);
                }
            }
            return;
        }
        DIR* listing = opendir(directory.c_str());
        if (listing == nullptr) {
            fault("", directory + ": cannot read the directory: " + std::strerror(errno),
                  PACK_EXIT_DAMAGED);
            return;
        }
        // In name order, so that the problems are always told in the same order.
        std::vector<std::string> names;
        while (const dirent* entry = readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string path = directory + slash + name;
            struct stat info;
            // Looked up relative to the open directory, with links followed as in the files list.
            if (fstatat(dirfd(listing), name.c_str(), &info, 0) != 0) {
                fault("", path + ": cannot read: " + std::strerror(errno), PACK_EXIT_DAMAGED);
                continue;
            }
            // The first test is by spelling alone, before a DOS name is asked for, so that a file
            // with a long name can be excluded without being reported as a fault.
            if (!S_ISREG(info.st_mode) || excluded(name, "")) {
                continue;
            }
            std::string dosName;
            // The second test catches an exclude entry that is spelled differently but stands for
            // the same DOS name.
            if (dosNameOf(name, path, "", &dosName) && !excluded(name, dosName)) {
                add(members, dosName, summed(path), "");
            }
        }
        closedir(listing);
    }

    // The files the earlier installer installs: their names, lengths and the CRC-32 of the bytes
    // it writes; those files names, or all less exclude.
    void fromInstaller(std::map<std::string, Member>* members) {
        std::vector<uint8_t> bytes;
        ArchiveInfo info;
        openArchiveFile(version.installer, &bytes, &info);
        // Advanced by readArchiveEntry from record to record; index has to keep step with it,
        // since compareFileSum finds the file's sum by that number.
        uint64_t pos = info.firstRecord;
        std::vector<uint8_t> data;
        std::map<std::string, Member> all;
        for (uint32_t index = 0;; ++index) {
            ArchiveEntry entry;
            ArchiveProblem problem;
            int kind = readArchiveEntry(bytes.data(), info, &pos, &entry, &data, &problem);
            if (kind == ENTRY_END) {
                break;
            }
            if (kind == ENTRY_DAMAGED) {
                fault("", describeProblem(version.installer, problem, info.place), PACK_EXIT_DAMAGED);
                // Nothing has reached members yet, as the files are collected in all first; a
                // damaged installer adds no part of itself.
                return;
            }
            // Sums of damaged bytes would accept no installed copy: the damage is told instead.
            int sum = compareFileSum(bytes.data(), info, index, entry);
            if (sum == SUM_WRONG || sum == SUM_BLOCK_DAMAGED) {
                ArchiveProblem damage =
                    sum == SUM_WRONG ? fileSumProblem(entry) : blockProblem(info);
                fault("", describeProblem(version.installer, damage, info.place), PACK_EXIT_DAMAGED);
                return;
            }
            // The name field need not end with a zero when it is full, so its length is bounded by
            // the field.
            std::string name(entry.record.name, strnlen(entry.record.name, sizeof entry.record.name));
            all[name] = Member{(uint32_t)data.size(),
                               crc32Update(0xFFFFFFFFu, data.data(), (uint32_t)data.size()) ^
                                   0xFFFFFFFFu};
        }
        // As with a directory, exclude counts only when no files list is given.
        if (!version.hasFiles) {
            for (const auto& [name, member] : all) {
                // The record's name is in code page 437 while exclude entries are written in
                // UTF-8, so the spelling is compared after conversion and the DOS name as it is.
                if (!excluded(cp437ToUtf8(name), name)) {
                    add(members, name, member, "");
                }
            }
            return;
        }
        for (const AcceptedFile& file : version.files) {
            std::string dosName, why;
            // Here source names a file inside the installer, not a path on the host, and is
            // compared by its DOS name. The order matters: dosName is looked up only once it has
            // been made.
            if (!dosNameFromHost(file.source, &dosName, &why) || all.count(dosName) == 0) {
                fault(file.where, version.installer + " installs no file " + file.source,
                      PACK_EXIT_USAGE);
                continue;
            }
            add(members, dosName, all[dosName], file.where);
        }
    }

    // The first file of a DOS name is kept and the second is a fault. In a files list, a.dat and
    // sub/a.dat without names of their own collide this way.
    void add(std::map<std::string, Member>* members, const std::string& dosName,
             const Member& member, const std::string& at) {
        if (!members->emplace(dosName, member).second) {
            fault(at, (version.installer.empty() ? version.dir : version.installer) +
                          ": two files with the DOS name " + cp437ToUtf8(dosName),
                  PACK_EXIT_USAGE);
        }
    }
};

}  // namespace

// Appends one group to *table: a record with the label, then one for each member. Nothing is
// appended until the label and all members have proved sound, so after false the table is as it
// was and the reasons are in *errors.
bool addVersionGroup(const AcceptedVersion& version, std::vector<VersionRecord>* table,
                     BuildErrors* errors) {
    GroupReader reader{version, version.where.empty() ? "--accept" : version.where, errors};
    std::string label;
    try {
        label = cp437Argument(version.label, "the label");
    } catch (const PackError& error) {
        reader.fault("", error.what(), PACK_EXIT_USAGE);
        return false;
    }
    // Measured after the conversion to code page 437, where each character is one byte; the length
    // in UTF-8 could be greater.
    if (label.size() > VERSION_LABEL_MAX) {
        reader.fault("", "the label \"" + version.label + "\" is longer than " +
                             std::to_string(VERSION_LABEL_MAX) + " characters",
                     PACK_EXIT_USAGE);
        return false;
    }
    // Sorted by DOS name: the order the table keeps, and duplicates found as they are added.
    std::map<std::string, Member> members;
    if (version.installer.empty()) {
        reader.fromDirectory(&members);
    } else {
        try {
            reader.fromInstaller(&members);
        } catch (const PackError& error) {
            // What the archive reader throws is noted like any other problem and keeps its own
            // exit status.
            reader.fault("", error.what(), error.status);
        }
    }
    if (!reader.sound) {
        return false;
    }
    // Comes after the test of sound, so that a group left empty by faults is not reported a second
    // time as having no files.
    if (members.empty()) {
        reader.fault("", (version.installer.empty() ? version.dir : version.installer) +
                             ": no files, and a version without files is never found",
                     PACK_EXIT_USAGE);
        return false;
    }
    // The braces zero the record, so a name shorter than its field is followed by zeros, and size
    // and crc stay 0 for a label.
    VersionRecord labelRecord{};
    std::copy(label.begin(), label.end(), labelRecord.name);
    labelRecord.isLabel = 1;
    // The label has to go in before its members: they carry no label of their own, and isLabel
    // stays 0 in their records.
    table->push_back(labelRecord);
    for (const auto& [dosName, member] : members) {
        VersionRecord record{};
        record.size = member.size;
        record.crc = member.crc;
        std::copy(dosName.begin(), dosName.end(), record.name);
        table->push_back(record);
    }
    return true;
}
