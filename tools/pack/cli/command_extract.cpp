// dosinst-pack extract: every file of an archive into a directory, with its date and time.
//
// Names come from the archive and are not trusted: only plain file names are created, each
// relative to a handle on the target directory and never through a symbolic link, so nothing
// is written outside it whatever the archive holds. Each file is written under a temporary name
// and renamed when complete, so that a failed or interrupted extraction leaves whole files only.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dos_time.h"
#include "pack/cli/archive_file.h"
#include "pack/format/archive_names.h"
#include "pack/format/archive_reader.h"
#include "pack/cli/command_table.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"
#include "platform/host/host_names.h"

namespace {

struct ExtractOptions {
    std::string file;
    std::string directory = ".";
    bool quiet = false;
};

// The progress bar on standard error, drawn only when that is a terminal.
struct Progress {
    bool shown = false;
    bool colour = false;
    uint64_t total = 0;

    void draw(uint64_t done, const std::string& name) {
        if (!shown) {
            return;
        }
        const int width = 30;
        int filled = total ? (int)(done * width / total) : width;
        std::string bar(filled, '#');
        std::string rest(width - filled, '-');
        if (colour) {
            std::fprintf(stderr, "\r\033[K[\033[32m%s\033[0m%s] %3d%% %s", bar.c_str(), rest.c_str(),
                         total ? (int)(done * 100 / total) : 100, name.c_str());
        } else {
            std::fprintf(stderr, "\r\033[K[%s%s] %3d%% %s", bar.c_str(), rest.c_str(),
                         total ? (int)(done * 100 / total) : 100, name.c_str());
        }
        std::fflush(stderr);
    }

    void clear() {
        if (shown) {
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
        }
    }
};

bool executableName(const std::string& dosName) {
    size_t dot = dosName.rfind('.');
    std::string ext = dot == std::string::npos ? "" : dosName.substr(dot + 1);
    return ext == "EXE" || ext == "COM" || ext == "BAT";
}

int runExtract(const ExtractOptions& options) {
    std::vector<uint8_t> bytes;
    ArchiveInfo info;
    openArchiveFile(options.file, &bytes, &info);
    std::error_code error;
    std::filesystem::create_directories(options.directory, error);
    int directory = open(options.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        throw PackError(PACK_EXIT_DAMAGED, options.directory + ": cannot open the directory: " +
                                               std::strerror(errno));
    }

    Progress progress;
    progress.shown = !options.quiet && isatty(STDERR_FILENO);
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    progress.colour = (noColour == nullptr || noColour[0] == 0) &&
                      !(term != nullptr && std::strcmp(term, "dumb") == 0);
    progress.total = info.place.archiveLimit - info.firstRecord;

    int status = PACK_EXIT_OK;
    // The first failure ends the extraction: what follows it would only fail the same way.
    auto failed = [&](const std::string& text) {
        progress.clear();
        packFailure(text);
        status = PACK_EXIT_DAMAGED;
    };
    uint64_t pos = info.firstRecord;
    std::vector<uint8_t> data;
    ArchiveProblem problem;
    std::set<std::string> written;   // DOS names, which the short-name rule leaves in upper case
    for (uint32_t index = 0;; ++index) {
        ArchiveEntry entry;
        int kind = readArchiveEntry(bytes.data(), info, &pos, &entry, &data, &problem);
        if (kind == ENTRY_END) {
            break;
        }
        if (kind == ENTRY_DAMAGED) {
            failed(describeProblem(options.file, problem, info.place));
            break;
        }
        // A file whose bytes are not those the checksum block describes is never written.
        int sum = compareFileSum(bytes.data(), info, index, entry);
        if (sum == SUM_BLOCK_DAMAGED) {
            failed(describeProblem(options.file, blockProblem(info), info.place));
            break;
        }
        if (sum == SUM_WRONG) {
            failed(describeProblem(options.file, fileSumProblem(entry), info.place) +
                   "; not written");
            break;
        }
        std::string dosName(entry.record.name);
        std::string name = hostNameOf(dosName);
        // Only the tree the installer would make: a name that DOS would change or refuse is not
        // created under another spelling, and a second file of one name does not replace the
        // first as it would in a run (the first would be lost without a word).
        std::string made;
        if (!dosShortName(dosName, &made) || made != dosName) {
            std::string becomes = made.empty() ? std::string("can create")
                                               : "creates: DOS makes it " + hostNameOf(made);
            failed(options.file + ": the file name \"" + name + "\" is not one the installer " +
                   becomes);
            break;
        }
        if (!written.insert(dosName).second) {
            failed(options.file + ": a second file named " + name + " (the first is kept)");
            break;
        }
        progress.draw(pos - info.firstRecord, name);
        std::string why;
        if (!writeFileInDirectory(directory, name, data,
                                  timeFromDosStamp(DosStamp{entry.record.fileTime, entry.record.fileDate}),
                                  executableName(dosName), &why)) {
            failed(options.directory + "/" + name + ": cannot write: " + why);
            break;
        }
        if (!options.quiet) {
            progress.clear();
            std::printf("%s\n", name.c_str());
            flushStandardOutput();
        }
    }
    progress.clear();
    close(directory);
    return status;
}

// The options as the command line gives them.
ExtractOptions parsed;

void declareExtract(CLI::App* command) {
    command->add_option("FILE", parsed.file, "DOS-format or host installer")->required();
    command->add_option("-C,--output-dir", parsed.directory,
                        "Directory to extract into (default: the current one)");
    command->add_flag("-q,--quiet", parsed.quiet, "Print only errors, no progress");
}

int runExtractCommand(const CLI::App&) {
    return runExtract(parsed);
}

}  // namespace

const PackCommand PACK_COMMAND_EXTRACT = {"extract",
                                          "Write every file of an archive into a directory.",
                                          declareExtract, runExtractCommand};
