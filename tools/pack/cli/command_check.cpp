// dosinst-pack check: the soundness of a whole archive.
#include <cstdio>

#include "pack/format/archive_reader.h"
#include "pack/cli/command_table.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"

namespace {

struct CheckOptions {
    std::string file;
    bool quiet = false;
};

int runCheck(const CheckOptions& options) {
    std::vector<uint8_t> bytes = readInputFile(options.file, PACK_LIMIT_INSTALLER, "an installer");
    ArchiveProblem problem;
    ArchivePlace place;
    locateArchive(bytes.data(), bytes.size(), &place, &problem);
    // Every file whose sum is wrong is named, each on a line of its own; a problem of the
    // archive's layout stops the walk and comes last.
    std::vector<ArchiveProblem> damagedFiles;
    bool sound = checkArchive(bytes.data(), bytes.size(), &problem, &damagedFiles);
    for (const ArchiveProblem& damaged : damagedFiles) {
        packFailure(describeProblem(options.file, damaged, place));
    }
    if (!sound && !damagedFiles.empty() && problem.text.empty()) {
        return PACK_EXIT_DAMAGED;
    }
    if (!sound) {
        throw PackError(PACK_EXIT_DAMAGED,
                        describeProblem(options.file, problem, place));
    }
    if (!options.quiet) {
        std::printf("%s: sound\n", shownText(options.file).c_str());
        flushStandardOutput();
    }
    return PACK_EXIT_OK;
}

// The options as the command line gives them.
CheckOptions parsed;

void declareCheck(CLI::App* command) {
    command->add_option("FILE", parsed.file, "DOS-format or host installer")->required();
    command->add_flag("-q,--quiet", parsed.quiet, "Print nothing when the archive is sound");
}

int runCheckCommand(const CLI::App&) {
    return runCheck(parsed);
}

}  // namespace

const PackCommand PACK_COMMAND_CHECK = {"check",
                                        "Read the whole archive and report the first problem, "
                                        "and every file whose checksum is wrong.",
                                        declareCheck, runCheckCommand};
