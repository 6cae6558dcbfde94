// dosinst-pack build: an installer for the given files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "archive/lzw.h"
#include "archive/placement.h"
#include "archive/version_record.h"
#include "common/cp437.h"
#include "common/dos_time.h"
#include "common/utf8.h"
#include "pack/format/archive_names.h"
#include "pack/format/archive_writer.h"
#include "pack/format/checksum_writer.h"
#include "pack/cli/command_table.h"
#include "pack/cli/commands.h"
#include "pack/cli/host_runtime.h"
#include "pack/authoring/default_messages.h"
#include "pack/format/dos_image.h"
#include "pack/authoring/message_source.h"
#include "pack/host_io/pack_io.h"
#include "pack/authoring/package_checks.h"
#include "pack/authoring/package_file.h"
#include "pack/host_io/safe_file.h"
#include "target_dir/crc32.h"

namespace {

// The largest file an archive can carry, known from its size alone. The archive lies in the MZ
// header area (1,048,560 bytes), and a compressed file takes at least 204 bytes there per chunk
// of 16,384, since code n of a generation stands for at most n bytes, so 181 codes of 9 bits are
// the fewest that can make a chunk; chunks never span files, so the bound holds for the files
// together too. (With --store the bound is the same, so that a file just too large is told by
// how much the archive is over.)
enum : uint64_t {
    BUILD_FILE_LIMIT = (uint64_t)MZ_MAX_HEADER_PARAGRAPHS * 16 / 204 * LZW_CHUNK_SIZE,
    // A version record keeps an earlier file's length in 32 bits.
    BUILD_EARLIER_FILE_LIMIT = 0xFFFFFFFFull,
};

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

struct MessageText {
    std::vector<uint8_t> bytes;
    std::vector<MessageSourcePlace> places;   // empty for the built-in wording
    std::string sourceName;
};

MessageText messageText(const BuildOptions& options, bool update, bool configProgram) {
    std::string source;
    MessageText text;
    text.sourceName = "the built-in wording";
    if (options.messagesPath.empty()) {
        source = defaultMessageSource(update, configProgram);
    } else {
        std::vector<uint8_t> bytes =
            readInputFile(options.messagesPath, PACK_LIMIT_MESSAGE_SOURCE, "a message source");
        source.assign(bytes.begin(), bytes.end());
        text.sourceName = options.messagesPath;
    }
    MessageSourceError error;
    if (!parseMessageSource(source, &text.bytes, &error, &text.places)) {
        throw PackError(PACK_EXIT_DAMAGED, text.sourceName + ":" + std::to_string(error.line) +
                                               ":" + std::to_string(error.column) + ": " +
                                               error.text);
    }
    if (options.messagesPath.empty()) {
        text.places.clear();
    }
    return text;
}

DosStamp stampOf(const std::string& path, const struct stat& info,
                 std::vector<PackWarning>* warnings) {
    int clamp;
    DosStamp stamp = dosStampFromTime(info.st_mtime, &clamp);
    if (clamp != DOS_STAMP_EXACT) {
        warnings->push_back(PackWarning{
            "", path + ": modification time " +
                    (clamp == DOS_STAMP_TOO_EARLY ? "before 1980" : "after 2107") +
                    ", recorded as " + formatDosStamp(stamp)});
    }
    return stamp;
}

// room: what the files before it leave of BUILD_FILE_LIMIT.
PackFile readPackFile(const BuildFile& entry, uint64_t room, std::vector<PackWarning>* warnings) {
    const std::string& path = entry.path;
    PackFile file;
    struct stat info;
    // A name the shell left as it was (a pattern that matched nothing) is told as missing,
    // before its characters are judged as a DOS name.
    if (stat(path.c_str(), &info) != 0) {
        throw PackError(PACK_EXIT_DAMAGED, path + ": " +
                                               (errno == ENOENT ? "no such file"
                                                                : std::string(std::strerror(errno))));
    }
    std::string why;
    if (!entry.name.empty() && !dosNameFromHost(entry.name, &file.dosName, &why)) {
        throw PackError(PACK_EXIT_USAGE, path + ": the name \"" + entry.name + "\" is " + why);
    }
    if (entry.name.empty() && !dosNameFromHost(baseName(path), &file.dosName, &why)) {
        throw PackError(PACK_EXIT_USAGE, path + ": the file name is " + why);
    }
    file.store = entry.store;
    file.data = readInputFile(path, room,
                              room == BUILD_FILE_LIMIT ? "a file of an archive"
                                                       : "what the files before it leave of an archive",
                              &info);
    if (file.data.empty()) {
        throw PackError(PACK_EXIT_DAMAGED, path + ": the file is empty, and an archive cannot "
                                                  "carry a file of length 0");
    }
    file.stamp = stampOf(path, info, warnings);
    return file;
}

// One version group: the label, then DIR's files in name order with length and CRC-32. Returns
// the label.
std::string addVersionGroup(const std::string& accepted, std::vector<VersionRecord>* table) {
    size_t equals = accepted.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == accepted.size()) {
        throw PackError(PACK_EXIT_USAGE, "--accept \"" + accepted + "\" is not LABEL=DIR");
    }
    std::string label = cp437Argument(accepted.substr(0, equals), "the label");
    std::string directory = accepted.substr(equals + 1);
    if (label.size() > 12) {
        throw PackError(PACK_EXIT_USAGE, "--accept: the label \"" + accepted.substr(0, equals) +
                                             "\" is longer than 12 characters");
    }
    VersionRecord labelRecord{};
    std::copy(label.begin(), label.end(), labelRecord.name);
    labelRecord.isLabel = 1;
    table->push_back(labelRecord);

    // The names are what the user chose, as FILE names are: the same mistakes give status 1.
    // Entries are taken in name order, so that the first problem named is always the same.
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        throw PackError(PACK_EXIT_DAMAGED, directory + ": cannot read the directory: " +
                                               std::strerror(errno));
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::string, std::string>> members;   // DOS name, host path
    for (const std::string& name : names) {
        std::string path = directory + (directory.back() == '/' ? "" : "/") + name;
        struct stat info;
        if (fstatat(dirfd(listing), name.c_str(), &info, 0) != 0) {
            int error = errno;
            closedir(listing);
            throw PackError(PACK_EXIT_DAMAGED, path + ": cannot read: " + std::strerror(error));
        }
        if (!S_ISREG(info.st_mode)) {
            continue;
        }
        std::string dosName, why;
        if (!dosNameFromHost(name, &dosName, &why)) {
            closedir(listing);
            throw PackError(PACK_EXIT_USAGE, path + ": the file name is " + why);
        }
        members.emplace_back(dosName, path);
    }
    closedir(listing);
    if (members.empty()) {
        throw PackError(PACK_EXIT_USAGE, directory + ": no files, and a version without "
                                                     "files is never found");
    }
    std::sort(members.begin(), members.end());
    for (size_t i = 1; i < members.size(); ++i) {
        if (members[i].first == members[i - 1].first) {
            throw PackError(PACK_EXIT_USAGE, directory + ": two files with the DOS name " +
                                                 members[i].first);
        }
    }
    for (const auto& [dosName, path] : members) {
        VersionRecord member{};
        uint64_t size = 0;
        uint32_t reg = 0xFFFFFFFFu;
        readInputPieces(path, BUILD_EARLIER_FILE_LIMIT, "a file of an earlier version",
                        [&](const uint8_t* data, size_t length) {
                            reg = crc32Update(reg, data, (uint32_t)length);
                            size += length;
                        });
        member.size = (uint32_t)size;
        member.crc = ~reg;
        std::copy(dosName.begin(), dosName.end(), member.name);
        table->push_back(member);
    }
    return label;
}

int runBuild(const BuildOptions& given) {
    BuildOptions options = given;
    if (!options.packageFile.empty()) {
        readPackageFile(options.packageFile, &options);
        // The command line refuses -j with --store; the same when the store comes from the file.
        if (options.store && options.jobs != 0) {
            throw PackError(PACK_EXIT_USAGE, "--jobs has no effect when every file is stored "
                                             "(store = true in " + options.packageFile + ")");
        }
    }
    if (options.output.empty()) {
        throw PackError(PACK_EXIT_USAGE, "no installer to write: give -o OUT (or output in the "
                                         "package file)");
    }
    if (!options.defaultDirGiven) {
        throw PackError(PACK_EXIT_USAGE, "no default directory: give --default-dir DIR (or "
                                         "default-dir in the package file)");
    }
    std::vector<BuildFile> entries = options.fileEntries;
    if (!options.files.empty()) {
        entries.clear();
        for (const std::string& path : options.files) {
            entries.push_back(BuildFile{path, "", false});
        }
    }
    std::vector<std::string> inputs;
    for (const BuildFile& entry : entries) {
        inputs.push_back(entry.path);
    }
    inputs.push_back(options.messagesPath);
    inputs.push_back(options.packageFile);
    if (options.host) {
        inputs.push_back(hostRuntimePath(options.runtimePath));
    }
    OutputTarget output = claimOutput(options.output, inputs);
    PackInput input;
    input.store = options.store;
    input.jobs = options.jobs ? options.jobs : std::min(16u, std::max(1u, std::thread::hardware_concurrency()));
    input.defaultDir = cp437Argument(options.defaultDir, "the default directory");
    std::vector<PackWarning> warnings;
    std::string refusal;
    if (!checkDefaultDir(input.defaultDir, options.defaultDirPlace.empty(), &refusal, &warnings)) {
        throw PackError(PACK_EXIT_USAGE, options.defaultDirPlace.empty()
                                             ? refusal
                                             : options.defaultDirPlace + ": " + refusal);
    }
    // A default directory from the package file is pointed at there.
    for (PackWarning& warning : warnings) {
        warning.where = options.defaultDirPlace;
    }
    std::vector<std::string> labels;
    for (const std::string& accepted : options.accept) {
        labels.push_back(addVersionGroup(accepted, &input.versions));
    }
    uint64_t totalKb = 0;
    uint64_t bytesIn = 0;
    std::vector<std::string> dosNames;
    for (const BuildFile& entry : entries) {
        const std::string& path = entry.path;
        PackFile file = readPackFile(entry, BUILD_FILE_LIMIT - bytesIn, &warnings);
        for (const PackFile& earlier : input.files) {
            if (earlier.dosName == file.dosName) {
                throw PackError(PACK_EXIT_USAGE, path + ": a second file named " + file.dosName);
            }
        }
        totalKb += (file.data.size() + 1023) / 1024;
        bytesIn += file.data.size();
        dosNames.push_back(file.dosName);
        input.files.push_back(std::move(file));
    }
    if (options.requiredKb >= 0) {
        input.requiredKb = (int16_t)options.requiredKb;
    } else if (totalKb > 32767) {
        warnings.push_back(PackWarning{"", "the files need " + std::to_string(totalKb) +
                                               " KB; the header records at most 32767"});
        input.requiredKb = 32767;
    } else {
        input.requiredKb = (int16_t)totalKb;
    }
    bool configProgram = std::find(dosNames.begin(), dosNames.end(), "CONFIG.EXE") != dosNames.end();
    MessageText text = messageText(options, !labels.empty(), configProgram);
    input.messageText = text.bytes;

    PackageFacts facts;
    facts.messageText = &text.bytes;
    facts.places = options.messagesPath.empty() ? nullptr : &text.places;
    facts.sourceName = text.sourceName;
    facts.builtIn = options.messagesPath.empty();
    facts.fileNames = dosNames;
    facts.labels = labels;
    facts.requiredKb = input.requiredKb;
    std::vector<PackWarning> messageWarnings = checkMessages(facts);
    warnings.insert(warnings.end(), messageWarnings.begin(), messageWarnings.end());
    for (const PackWarning& warning : warnings) {
        std::fprintf(stderr, "%s\n", shownText(formatWarning(warning)).c_str());
    }
    if (options.strict && !warnings.empty()) {
        throw PackError(PACK_EXIT_USAGE, "--strict: " + std::to_string(warnings.size()) +
                                             (warnings.size() == 1 ? " warning" : " warnings") +
                                             ", so nothing is written");
    }

    std::vector<uint8_t> archive;
    std::vector<PackedFile> packed;
    std::string error;
    if (!writeArchive(input, &archive, &packed, &error)) {
        throw PackError(PACK_EXIT_DAMAGED, error);
    }
    if (!options.noChecksums) {
        appendChecksumBlock(&archive, checksumEntriesOf(input.files),
                            MZ_FIXED_HEADER_SIZE + dosStub().relocations.size() * 4);
    }
    std::vector<uint8_t> image;
    if (!buildDosImage(archive, dosStub(), &image, &error)) {
        if (options.store) {
            error += ", or build without --store so that files are compressed";
        }
        throw PackError(PACK_EXIT_DAMAGED, error);
    }
    if (options.host) {
        std::vector<uint8_t> host = hostRuntimeImage(options.runtimePath);
        host.insert(host.end(), image.begin(), image.end());
        image.swap(host);
    }
    commitOutput(output, image, options.host);
    // Only for an installer written to a file: one written into the terminal needs no summary.
    if (!options.quiet && output.kind == OUTPUT_FILE && isatty(STDOUT_FILENO)) {
        uint64_t limit = (uint64_t)MZ_MAX_HEADER_PARAGRAPHS * 16;
        uint64_t used = MZ_FIXED_HEADER_SIZE + dosStub().relocations.size() * 4 + archive.size();
        std::printf("%s: %zu %s, %s bytes in, archive %s bytes, %s%% of what one installer can "
                    "hold\n",
                    shownText(options.output).c_str(), input.files.size(),
                    input.files.size() == 1 ? "file" : "files", withThousands(bytesIn).c_str(),
                    withThousands(archive.size()).c_str(),
                    std::to_string((used * 100 + limit - 1) / limit).c_str());
    }
    return PACK_EXIT_OK;
}

// The options as the command line gives them.
BuildOptions parsed;

void declareBuild(CLI::App* command) {
    command->add_option("-f,--file", parsed.packageFile,
                        "Package file (TOML) that describes the whole build; the options "
                        "given here override it");
    command->add_option("-o,--output", parsed.output,
                        "The installer to write (required, here or in the package file)");
    command->add_option("--messages", parsed.messagesPath,
                        "Message text source (UTF-8); default: plain English text");
    command->add_option("--default-dir", parsed.defaultDir,
                        "Directory the installer offers, e.g. C:\\GAMES\\FOO (required, here "
                        "or in the package file)");
    command->add_option("--required-kb", parsed.requiredKb,
                        "Space the installation needs, KB (default: the files' sizes)")
        ->check(CLI::Range(0, 32767));
    command->add_option("--accept", parsed.accept,
                        "LABEL=DIR: accept an earlier version whose files are DIR's (update)")
        ->allow_extra_args(false);   // one value per --accept, however often it is given
    CLI::Option* store =
        command->add_flag("--store", parsed.store, "Store every file, never compress");
    // An option that would change nothing in the combination given is refused, not ignored.
    command->add_option("-j,--jobs", parsed.jobs,
                        "Threads that compress (default: one per processor, at most 16); "
                        "the output does not depend on it")
        ->check(CLI::Range(1, 256))
        ->excludes(store);
    CLI::Option* host = command->add_flag(
        "--host", parsed.host,
        "Write a host installer (the dosinst program followed by the image)");
    command->add_option("--runtime", parsed.runtimePath,
                        "Host installer program for --host (default: dosinst beside this "
                        "program, else the installed ../libexec/dosinst/dosinst)")
        ->needs(host);
    command->add_flag("--no-checksums", parsed.noChecksums,
                      "Leave out the checksum block that lets the installer and check detect "
                      "damaged files");
    command->add_flag("--strict", parsed.strict,
                      "Treat every warning as an error: nothing is written, status 1");
    command->add_flag("-q,--quiet", parsed.quiet, "No summary line on a terminal");
    command->add_option("FILE", parsed.files, "Files to install, with DOS 8.3 names");
    command->footer(
        "Warnings (standard error; FILE:LINE:COLUMN: warning: ... when they point into the\n"
        "message source): section names the installer does not use, missing sections of screens\n"
        "it shows, [rev]/[norev] without --accept, [config] without CONFIG.EXE, lines wider than\n"
        "the window, sections that scroll, [dir] without %d or with its field outside the window,\n"
        "unknown or lone % escapes, no files, and default directories that are not 8.3, not on C:\n"
        "or not from a root. Each section is drawn with the installer's own renderer, with the\n"
        "widest values of %f, %k, %v and %d.\n\n"
        "Package file (-f): TOML with the keys output, default-dir, messages, required-kb,\n"
        "store, files (paths, or tables { source = \"...\", name = \"LEVELS.DAT\", store = true })\n"
        "and [[accept]] tables with label and dir; paths inside the file's folder. See\n"
        "docs/dosinst-pack.md.");
}

int runBuildCommand(const CLI::App& command) {
    parsed.defaultDirGiven = command.count("--default-dir") > 0;
    return runBuild(parsed);
}

}  // namespace

const PackCommand PACK_COMMAND_BUILD = {"build", "Build an installer for the given files.",
                                        declareBuild, runBuildCommand};
