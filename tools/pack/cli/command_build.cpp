// dosinst-pack build: an installer for the given files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
#include "pack/cli/accepted_versions.h"
#include "pack/cli/command_table.h"
#include "pack/authoring/package.h"
#include "pack/cli/host_runtime.h"
#include "pack/authoring/build_date.h"
#include "pack/authoring/build_errors.h"
#include "pack/authoring/default_messages.h"
#include "pack/format/dos_image.h"
#include "pack/format/dos_load_module.h"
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
    BUILD_FILE_LIMIT = MZ_MAX_HEADER_BYTES / 204 * LZW_CHUNK_SIZE,
};

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The message text and the places of its bytes in the source, or its error noted at its place.
void readMessageText(Package* package, bool update, bool configProgram, BuildErrors* errors) {
    std::string source;
    if (package->messagesPath.empty()) {
        source = defaultMessageSource(update, configProgram);
    } else {
        std::vector<uint8_t> bytes =
            readInputFile(package->messagesPath, PACK_LIMIT_MESSAGE_SOURCE, "a message source");
        source.assign(bytes.begin(), bytes.end());
    }
    MessageSourceError error;
    if (!parseMessageSource(source, &package->archive.messageText, &error,
                            &package->messagePlaces)) {
        noteError(errors, messageSourceName(*package) + ":" + std::to_string(error.line) + ":" +
                              std::to_string(error.column),
                  error.text, PACK_EXIT_DAMAGED);
    }
    if (package->messagesPath.empty()) {
        package->messagePlaces.clear();
    }
}

DosStamp stampOf(const std::string& path, const struct stat& info, const BuildDate& date,
                 std::vector<PackWarning>* warnings) {
    int clamp;
    DosStamp stamp = buildStamp(date, info.st_mtime, &clamp);
    if (clamp != DOS_STAMP_EXACT) {
        warnings->push_back(PackWarning{
            "", path + ": modification time " +
                    (clamp == DOS_STAMP_TOO_EARLY ? "before 1980" : "after 2107") +
                    ", recorded as " + formatDosStamp(stamp)});
    }
    return stamp;
}

// The 8.3 name DOS would make of a name that is not one, offered in the form its place takes:
// a name = "..." for a name in a package file, a file table for a source there, a new name on
// the command line.
std::string suggestionFor(const std::string& name, const BuildFile& entry, bool ofSource) {
    std::string suggestion = suggestedDosName(name);
    if (suggestion.empty()) {
        return "";
    }
    if (!ofSource) {
        return "; name = \"" + suggestion + "\" would do";
    }
    std::string table = "{ source = \"" + entry.source + "\", name = \"" + suggestion + "\" }";
    if (!entry.where.empty()) {
        return "; give it one: " + table;
    }
    return "; rename it (to " + suggestion + ", say), or give it a name in a package file: " + table;
}

// room: what the files before it leave of BUILD_FILE_LIMIT. False, with the errors noted, for a
// file that cannot be in the archive.
bool readPackFile(const BuildFile& entry, uint64_t room, const BuildDate& date, PackFile* file,
                  std::vector<PackWarning>* warnings, BuildErrors* errors) {
    const std::string& path = entry.path;
    bool placed = !entry.where.empty();
    std::string where = placed ? entry.where : path;
    struct stat info;
    // A name the shell left as it was (a pattern that matched nothing) is told as missing,
    // before its characters are judged as a DOS name.
    if (stat(path.c_str(), &info) != 0) {
        noteError(errors, where,
                  (placed ? path + ": " : std::string()) +
                      (errno == ENOENT ? "no such file" : std::string(std::strerror(errno))),
                  PACK_EXIT_DAMAGED);
        return false;
    }
    std::string why;
    if (!entry.name.empty() && entry.name.find_first_of("\\/") != std::string::npos) {
        noteError(errors, entry.nameWhere, "the name \"" + entry.name + "\" holds a directory: an "
                  "archive holds only file names, and the installer writes every file into the "
                  "directory the user chose", PACK_EXIT_USAGE);
        return false;
    }
    if (!entry.name.empty() && !dosNameFromHost(entry.name, &file->dosName, &why)) {
        noteError(errors, entry.nameWhere,
                  "the name \"" + entry.name + "\" is " + why + suggestionFor(entry.name, entry, false),
                  PACK_EXIT_USAGE);
        return false;
    }
    if (entry.name.empty() && !dosNameFromHost(baseName(path), &file->dosName, &why)) {
        noteError(errors, where,
                  (placed ? "the file name of \"" + entry.source + "\" is " : "the file name is ") +
                      why + suggestionFor(baseName(path), entry, true),
                  PACK_EXIT_USAGE);
        return false;
    }
    file->store = entry.store;
    file->data = readInputFile(path, room,
                               room == BUILD_FILE_LIMIT ? "a file of an archive"
                                                        : "what the files before it leave of an archive",
                               &info);
    if (file->data.empty()) {
        noteError(errors, where,
                  (placed ? path + ": " : std::string()) +
                      "the file is empty, and an archive cannot carry a file of length 0",
                  PACK_EXIT_DAMAGED);
        return false;
    }
    file->stamp = stampOf(path, info, date, warnings);
    return true;
}

// Why the package does not fit one installer, and what would help: the largest files by what
// they take in the archive; a file that alone is more than an installer holds can never fit one,
// so splitting the package would not help it.
std::string tooLargeForOneInstaller(const std::vector<PackFile>& files,
                                    const std::vector<PackedFile>& packed, uint64_t headerBytes,
                                    bool store) {
    uint64_t limit = MZ_MAX_HEADER_BYTES;
    uint64_t filesBytes = 0;
    std::vector<size_t> order;
    for (size_t i = 0; i < packed.size(); ++i) {
        filesBytes += packed[i].archiveBytes;
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return packed[a].archiveBytes > packed[b].archiveBytes;
    });
    // What one installer holds for files: all but the header, the messages, the versions and the
    // end record.
    uint64_t room = limit - std::min(limit, headerBytes - filesBytes);
    std::string text = "the package is too large for one installer: its archive takes " +
                       withThousands(headerBytes) + " bytes, " +
                       withThousands(headerBytes - limit) + " over the " +
                       withThousands(limit) + " that one installer can hold";
    std::string never, largest;
    for (size_t rank = 0; rank < order.size(); ++rank) {
        const PackFile& file = files[order[rank]];
        const PackedFile& inArchive = packed[order[rank]];
        if (inArchive.archiveBytes > room) {
            never += (never.empty() ? "" : "; ") + file.dosName + " takes " +
                     withThousands(inArchive.archiveBytes) + " bytes " +
                     (inArchive.compressed ? "compressed" : "stored") + " (of " +
                     withThousands(room) + " an installer has room for), so it can never fit "
                     "one installer";
        }
        if (rank < 3) {
            largest += (largest.empty() ? "" : ", ") + file.dosName + " " +
                       withThousands(inArchive.archiveBytes);
        }
    }
    if (!never.empty()) {
        return text + ": " + never +
               (store ? "; build without --store, which compresses what LZW makes smaller" : "");
    }
    return text + "; the largest files take (bytes in the archive): " + largest +
           "; leave some files out, or split the package into two installers" +
           (store ? ", or build without --store so that files are compressed" : "");
}

// How the command builds and reports: the command line's alone.
struct BuildSettings {
    std::string packageFile;   // -f: the package file, empty for none
    unsigned jobs = 0;         // 0: one per processor, at most 16
    bool host = false;
    std::string runtimePath;   // empty: the dosinst beside dosinst-pack
    bool noChecksums = false;  // no checksum block behind the end record
    bool strict = false;       // every warning is an error
    bool quiet = false;        // no summary line
    bool verbose = false;      // the summary line on standard error, always
};

// errors: what the command line got wrong, told with the package file's mistakes.
int runBuild(Package package, const BuildSettings& settings, BuildErrors errors) {
    if (!settings.packageFile.empty()) {
        readPackageFile(settings.packageFile, &package, &errors);
        // The command line refuses -j with --store; the same when the store comes from the file.
        if (package.archive.store && settings.jobs != 0) {
            throw PackError(PACK_EXIT_USAGE, "--jobs has no effect when every file is stored "
                                             "(store = true in " + settings.packageFile + ")");
        }
    }
    // The files' date: the author's, else SOURCE_DATE_EPOCH's clamp, else their own.
    std::string why;
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!package.date.fixed && epoch != nullptr && *epoch != 0 &&
        !sourceDateEpoch(epoch, &package.date, &why)) {
        noteError(&errors, "", why, PACK_EXIT_USAGE);
    }
    // A missing output or directory may be one the package file names wrongly: that is told.
    if (package.output.empty() || !package.hasDefaultDir) {
        stopOnErrors(errors);
    }
    if (package.output.empty()) {
        throw PackError(PACK_EXIT_USAGE, "no installer to write: give -o OUT (or output in the "
                                         "package file)");
    }
    if (!package.hasDefaultDir) {
        throw PackError(PACK_EXIT_USAGE, "no default directory: give --default-dir DIR (or "
                                         "default-dir in the package file)");
    }
    std::vector<std::string> inputs;
    for (const BuildFile& entry : package.files) {
        inputs.push_back(entry.path);
    }
    inputs.push_back(package.messagesPath);
    inputs.push_back(settings.packageFile);
    // Resolved once: the program claimed as an input is the one put in front.
    std::string runtime;
    if (settings.host) {
        runtime = hostRuntimePath(settings.runtimePath);
        inputs.push_back(runtime);
    }
    OutputTarget output = claimOutput(package.output, inputs);
    PackInput& archiveContent = package.archive;
    archiveContent.jobs =
        settings.jobs ? settings.jobs
                      : std::min(16u, std::max(1u, std::thread::hardware_concurrency()));
    archiveContent.defaultDir = cp437Argument(package.defaultDir, "the default directory");
    std::vector<PackWarning> warnings;
    std::string refusal;
    if (!checkDefaultDir(archiveContent.defaultDir, package.defaultDirWhere.empty(), &refusal,
                         &warnings)) {
        noteError(&errors, package.defaultDirWhere, refusal, PACK_EXIT_USAGE);
    }
    // A default directory from the package file is pointed at there.
    for (PackWarning& warning : warnings) {
        warning.where = package.defaultDirWhere;
    }
    for (const AcceptedVersion& version : package.accepted) {
        addVersionGroup(version, &archiveContent.versions, &errors);
    }
    uint64_t totalKb = 0;
    uint64_t bytesIn = 0;
    for (const BuildFile& entry : package.files) {
        const std::string& path = entry.path;
        PackFile file;
        if (!readPackFile(entry, BUILD_FILE_LIMIT - bytesIn, package.date, &file, &warnings,
                          &errors)) {
            continue;
        }
        if (std::any_of(archiveContent.files.begin(), archiveContent.files.end(),
                        [&](const PackFile& earlier) { return earlier.dosName == file.dosName; })) {
            noteError(&errors, entry.where.empty() ? path : entry.where,
                      (entry.where.empty() ? "" : path + ": ") + "a second file named " +
                          file.dosName,
                      PACK_EXIT_USAGE);
            continue;
        }
        totalKb += (file.data.size() + 1023) / 1024;
        bytesIn += file.data.size();
        archiveContent.files.push_back(std::move(file));
    }
    if (!package.hasRequiredKb && totalKb > 32767) {
        warnings.push_back(PackWarning{"", "the files need " + std::to_string(totalKb) +
                                               " KB; the header records at most 32767"});
        archiveContent.requiredKb = 32767;
    } else if (!package.hasRequiredKb) {
        archiveContent.requiredKb = (int16_t)totalKb;
    }
    readMessageText(&package, !archiveContent.versions.empty(),
                    configProgramThere(archiveContent), &errors);
    // What is checked next assumes every file and version is there: with errors, only what was
    // found so far is told.
    for (const PackWarning& warning : warnings) {
        std::fprintf(stderr, "%s\n", shownText(formatWarning(warning)).c_str());
    }
    stopOnErrors(errors);
    std::vector<PackWarning> messageWarnings = checkMessages(package);
    for (const PackWarning& warning : messageWarnings) {
        std::fprintf(stderr, "%s\n", shownText(formatWarning(warning)).c_str());
    }
    warnings.insert(warnings.end(), messageWarnings.begin(), messageWarnings.end());
    if (settings.strict && !warnings.empty()) {
        throw PackError(PACK_EXIT_USAGE, "--strict: " + std::to_string(warnings.size()) +
                                             (warnings.size() == 1 ? " warning" : " warnings") +
                                             ", so nothing is written");
    }

    // The archive lies in the DOS image behind the MZ header's fixed part and relocations.
    const uint64_t archiveStart = MZ_FIXED_HEADER_SIZE + dosStub().relocations.size() * 4;
    std::vector<uint8_t> archive;
    std::vector<PackedFile> packed;
    std::string error;
    if (!writeArchive(archiveContent, &archive, &packed, &error)) {
        throw PackError(PACK_EXIT_DAMAGED, error);
    }
    if (!settings.noChecksums) {
        appendChecksumBlock(&archive, checksumEntriesOf(archiveContent.files), archiveStart);
    }
    std::vector<uint8_t> image;
    if (!buildDosImage(archive, dosStub(), &image, &error)) {
        uint64_t headerBytes = archiveStart + archive.size();
        if (headerBytes > MZ_MAX_HEADER_BYTES) {
            error = tooLargeForOneInstaller(archiveContent.files, packed, headerBytes, archiveContent.store);
        }
        throw PackError(PACK_EXIT_DAMAGED, error);
    }
    const size_t dosImageSize = image.size();
    if (settings.host) {
        std::vector<uint8_t> host = hostRuntimeImage(runtime);
        host.insert(host.end(), image.begin(), image.end());
        image.swap(host);
    }
    commitOutput(output, image, settings.host);
    // On a terminal, for an installer written to a file (one written into the terminal needs no
    // summary); with -v always, on standard error, where a log keeps it and no installer
    // written to standard output is mixed with it.
    bool onTerminal = output.kind == OUTPUT_FILE && isatty(STDOUT_FILENO);
    if (settings.verbose || (!settings.quiet && onTerminal)) {
        uint64_t limit = MZ_MAX_HEADER_BYTES;
        uint64_t used = archiveStart + archive.size();
        // The DOS image ends the file, behind the host program of a host installer.
        uint32_t memory =
            dosInstallMemory(image.data() + (image.size() - dosImageSize), dosImageSize,
                             (uint16_t)archiveContent.messageText.size(), (int16_t)archiveContent.versions.size(),
                             archiveContent.files.size());
        std::fprintf(settings.verbose ? stderr : stdout,
                     "%s: %zu %s, %s bytes in, archive %s bytes, %s%% of what one installer can "
                     "hold%s\n",
                     shownText(output.name).c_str(), archiveContent.files.size(),
                     archiveContent.files.size() == 1 ? "file" : "files", withThousands(bytesIn).c_str(),
                     withThousands(archive.size()).c_str(),
                     std::to_string((used * 100 + limit - 1) / limit).c_str(),
                     memory == 0 ? ""
                                 : ("; on DOS it needs " + withThousands(memory) +
                                    " bytes of conventional memory").c_str());
    }
    return PACK_EXIT_OK;
}

// The options as the command line gives them: the package's straight into its record, the
// values it takes in another form (a date, LABEL=DIR, a path) as text until they are read.
struct CommandLine {
    Package package;
    BuildSettings settings;
    std::string date;
    std::vector<std::string> accept;
    std::vector<std::string> files;
};
CommandLine parsed;

void declareBuild(CLI::App* command) {
    command->add_option("-f,--file", parsed.settings.packageFile,
                        "Package file (TOML) that describes the whole build; the options "
                        "given here override it");
    command->add_option("-o,--output", parsed.package.output,
                        "The installer to write (required, here or in the package file)");
    command->add_option("--messages", parsed.package.messagesPath,
                        "Message text source (UTF-8); default: plain English text");
    command->add_option("--default-dir", parsed.package.defaultDir,
                        "Directory the installer offers, e.g. C:\\GAMES\\FOO (required, here "
                        "or in the package file)");
    command->add_option("--required-kb", parsed.package.archive.requiredKb,
                        "Space the installation needs, KB (default: the files' sizes)")
        ->check(CLI::Range(0, 32767));
    command->add_option("--date", parsed.date,
                        "\"YYYY-MM-DD HH:MM:SS\": the date and time of every file, instead of "
                        "its modification time");
    command->add_option("--accept", parsed.accept,
                        "LABEL=DIR: accept an earlier version whose files are DIR's (update)")
        ->allow_extra_args(false);   // one value per --accept, however often it is given
    CLI::Option* store = command->add_flag("--store", parsed.package.archive.store,
                                           "Store every file, never compress");
    // An option that would change nothing in the combination given is refused, not ignored.
    command->add_option("-j,--jobs", parsed.settings.jobs,
                        "Threads that compress (default: one per processor, at most 16); "
                        "the output does not depend on it")
        ->check(CLI::Range(1, 256))
        ->excludes(store);
    CLI::Option* host = command->add_flag(
        "--host", parsed.settings.host,
        "Write a host installer (the dosinst program followed by the image)");
    command->add_option("--runtime", parsed.settings.runtimePath,
                        "Host installer program for --host (default: dosinst beside this "
                        "program, else the installed ../libexec/dosinst/dosinst)")
        ->needs(host);
    command->add_flag("--no-checksums", parsed.settings.noChecksums,
                      "Leave out the checksum block that lets the installer and check detect "
                      "damaged files");
    command->add_flag("--strict", parsed.settings.strict,
                      "Treat every warning as an error: nothing is written, status 1");
    CLI::Option* quiet =
        command->add_flag("-q,--quiet", parsed.settings.quiet, "No summary line on a terminal");
    command->add_flag("-v,--verbose", parsed.settings.verbose,
                      "The summary line on standard error, terminal or not (for logs)")
        ->excludes(quiet);
    command->add_option("FILE", parsed.files, "Files to install, with DOS 8.3 names");
    command->footer(
        "Warnings (standard error; FILE:LINE:COLUMN: warning: ... when they point into the\n"
        "message source): section names the installer does not use, missing sections of screens\n"
        "it shows, [rev]/[norev] without --accept, a [config] offering a CONFIG.EXE that will not\n"
        "be there, lines wider than the window, sections that scroll, [dir] without %d or with\n"
        "its field outside the window, unknown or lone % escapes, no files, and default\n"
        "directories that are not 8.3, not on C: or not from a root. Each section is drawn with\n"
        "the installer's own renderer, with the widest values of %f, %k, %v and %d.\n\n"
        "Package file (-f): TOML with the keys output, default-dir, messages, date, required-kb,\n"
        "store, files (paths, or tables { source = \"...\", name = \"LEVELS.DAT\", store = true })\n"
        "and [[accept]] tables (label; dir or installer; files or exclude); paths inside the\n"
        "file's folder. See dosinst-pack(1).");
}

int runBuildCommand(const CLI::App& command) {
    Package& package = parsed.package;
    BuildErrors errors;
    package.hasDefaultDir = command.count("--default-dir") > 0;
    package.hasRequiredKb = command.count("--required-kb") > 0;
    std::string why;
    if (command.count("--date") > 0) {
        if (parseBuildDate(parsed.date, &package.date, &why)) {
            package.dateWhere = "--date";
        } else {
            noteError(&errors, "--date", why, PACK_EXIT_USAGE);
        }
    }
    for (const std::string& value : parsed.accept) {
        size_t equals = value.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
            noteError(&errors, "", "--accept \"" + value + "\" is not LABEL=DIR", PACK_EXIT_USAGE);
            continue;
        }
        AcceptedVersion version;
        version.label = value.substr(0, equals);
        version.dir = value.substr(equals + 1);
        package.accepted.push_back(version);
    }
    for (const std::string& path : parsed.files) {
        BuildFile file;
        file.path = path;
        file.source = path;
        package.files.push_back(file);
    }
    return runBuild(package, parsed.settings, errors);
}

}  // namespace

const PackCommand PACK_COMMAND_BUILD = {"build", "Build an installer for the given files.",
                                        declareBuild, runBuildCommand};
