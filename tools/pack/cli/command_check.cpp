// dosinst-pack check and messages: soundness of a whole archive, and its message text as source.
#include <cstdio>

#include "pack/cli/archive_file.h"
#include "pack/format/archive_reader.h"
#include "pack/cli/commands.h"
#include "pack/authoring/message_source.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"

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
    }
    return PACK_EXIT_OK;
}

int runMessages(const MessagesOptions& options) {
    OutputTarget output;
    if (!options.output.empty()) {
        output = claimOutput(options.output, {options.file});
    }
    std::vector<uint8_t> bytes;
    ArchiveInfo info;
    openArchiveFile(options.file, &bytes, &info);
    std::string source = writeMessageSource(info.messageText.data(), info.messageText.size());
    if (options.output.empty()) {
        std::fwrite(source.data(), 1, source.size(), stdout);
        flushStandardOutput();
    } else {
        commitOutput(output, std::vector<uint8_t>(source.begin(), source.end()), false);
    }
    return PACK_EXIT_OK;
}
