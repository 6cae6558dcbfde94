// dosinst-pack wrap: a host installer from a DOS-format one, and the host runtime it prepends.
#include <climits>
#include <unistd.h>

#include "pack/format/archive_reader.h"
#include "pack/format/checksum_writer.h"
#include "pack/cli/commands.h"
#include "pack/format/elf_end.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"

namespace {

// The directory of this program's file, with its final '/'.
std::string thisProgramDirectory() {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        throw PackError(PACK_EXIT_DAMAGED, "cannot find the program's own directory; name the "
                                           "host installer with --runtime");
    }
    std::string path(self, (size_t)length);
    return path.substr(0, path.rfind('/') + 1);
}

// The runtime beside this program (the build tree), else where an installation keeps it: P/bin
// holds dosinst-pack and P/libexec/dosinst the runtime (cmake/install.cmake installs it there).
std::string defaultRuntimePath() {
    std::string directory = thisProgramDirectory();
    std::string beside = directory + "dosinst";
    std::string installed = directory + "../libexec/dosinst/dosinst";
    if (access(beside.c_str(), F_OK) == 0) {
        return beside;
    }
    if (access(installed.c_str(), F_OK) == 0) {
        return installed;
    }
    // A dosinst-pack copied somewhere on its own.
    throw PackError(PACK_EXIT_DAMAGED, "no host installer program: neither " + beside + " nor " +
                                           installed + " exists; name one with --runtime");
}

}  // namespace

std::string hostRuntimePath(const std::string& runtimePath) {
    return runtimePath.empty() ? defaultRuntimePath() : runtimePath;
}

std::vector<uint8_t> hostRuntimeImage(const std::string& runtimePath) {
    std::string path = hostRuntimePath(runtimePath);
    std::vector<uint8_t> bytes = readInputFile(path, PACK_LIMIT_RUNTIME, "a host installer program");
    uint64_t end;
    std::string why;
    if (!elfImageEnd(bytes.data(), bytes.size(), &end, &why)) {
        throw PackError(PACK_EXIT_DAMAGED, path + ": not a host installer program: " + why);
    }
    // A runtime that already carries an image behind it would hide the new one: keep only its
    // own ELF image.
    bytes.resize((size_t)end);
    return bytes;
}

int runWrap(const WrapOptions& options) {
    OutputTarget output =
        claimOutput(options.output, {options.input, hostRuntimePath(options.runtimePath)});
    std::vector<uint8_t> bytes = readInputFile(options.input, PACK_LIMIT_INSTALLER, "an installer");
    ArchiveProblem problem;
    ArchivePlace place;
    if (!locateArchive(bytes.data(), bytes.size(), &place, &problem) ||
        !checkArchive(bytes.data(), bytes.size(), &problem)) {
        throw PackError(PACK_EXIT_DAMAGED,
                        describeProblem(options.input, problem, place));
    }
    std::vector<uint8_t> image(bytes.begin() + (ptrdiff_t)place.imageStart, bytes.end());
    std::string error;
    if (!options.noChecksums && !addChecksumBlockToImage(&image, &error)) {
        throw PackError(PACK_EXIT_DAMAGED, options.input + ": " + error);
    }
    std::vector<uint8_t> setup = hostRuntimeImage(options.runtimePath);
    setup.insert(setup.end(), image.begin(), image.end());
    commitOutput(output, setup, true);
    return PACK_EXIT_OK;
}
