// The host installer program that build --host and wrap put in front of an installer's image.
#include "pack/cli/host_runtime.h"

#include <climits>
#include <unistd.h>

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
