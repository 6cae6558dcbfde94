// Reading and opening an archive file, with the one failure message the commands share.
#include "pack/cli/archive_file.h"

#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"

void openArchiveFile(const std::string& path, std::vector<uint8_t>* bytes, ArchiveInfo* info) {
    *bytes = readInputFile(path, PACK_LIMIT_INSTALLER, "an installer");
    ArchiveProblem problem;
    if (!openArchive(bytes->data(), bytes->size(), info, &problem)) {
        throw PackError(PACK_EXIT_DAMAGED, describeProblem(path, problem, info->place));
    }
}
