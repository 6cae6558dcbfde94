// dosinst-pack wrap: a host installer from a DOS-format one.
#include "pack/format/archive_reader.h"
#include "pack/format/checksum_writer.h"
#include "pack/cli/command_table.h"
#include "pack/cli/host_runtime.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"

namespace {

// Puts a host installer program in front of a DOS-format installer's image and hands the joined
// bytes over as one output. Declaring binds the options to one record shared by the whole file,
// parsing fills it, and running reads it, so the three must happen in that order. The input is
// located and checked before the runtime is loaded, and the output is committed last, so any
// earlier problem ends in a PackError.
struct WrapOptions {
    std::string input;
    std::string output;
    std::string runtimePath;
    bool noChecksums = false;   // add no checksum block to an installer without one
};

int runWrap(const WrapOptions& options) {
    // Resolved once: the program claimed as an input is the one put in front.
    std::string runtime = hostRuntimePath(options.runtimePath);
    OutputTarget output = claimOutput(options.output, {options.input, runtime});
    std::vector<uint8_t> bytes = readInputFile(options.input, PACK_LIMIT_INSTALLER, "an installer");
    ArchiveProblem problem;
    ArchivePlace place;
    // The second check runs when the first has succeeded, so problem describes the first failure.
    if (!locateArchive(bytes.data(), bytes.size(), &place, &problem) ||
        !checkArchive(bytes.data(), bytes.size(), &problem)) {
        throw PackError(PACK_EXIT_DAMAGED,
                        describeProblem(options.input, problem, place));
    }
    // Bytes ahead of imageStart are dropped: with imageStart 5,000, a 20,000-byte input gives a
    // 15,000-byte image.
    std::vector<uint8_t> image(bytes.begin() + (ptrdiff_t)place.imageStart, bytes.end());
    std::string error;
    // Changes image in place, so it has to come before the image is joined to the runtime.
    if (!options.noChecksums && !addChecksumBlockToImage(&image, &error)) {
        throw PackError(PACK_EXIT_DAMAGED, options.input + ": " + error);
    }
    // A path that is not empty is used unchanged, so this loads the very program claimed above,
    // cut at the end of its ELF image.
    std::vector<uint8_t> setup = hostRuntimeImage(runtime);
    setup.insert(setup.end(), image.begin(), image.end());
    commitOutput(output, setup, true);
    return PACK_EXIT_OK;
}

// The options as the command line gives them.
WrapOptions parsed;

void declareWrap(CLI::App* command) {
    command->add_option("INSTALL.EXE", parsed.input, "DOS-format installer")->required();
    command->add_option("-o,--output", parsed.output, "The host installer to write")->required();
    command->add_option("--runtime", parsed.runtimePath,
                        "Host installer program (default: dosinst beside this program, else "
                        "the installed ../libexec/dosinst/dosinst)");
    command->add_flag("--no-checksums", parsed.noChecksums,
                      "Do not add a checksum block to an installer that has none");
}

int runWrapCommand(const CLI::App&) {
    return runWrap(parsed);
}

}  // namespace

const PackCommand PACK_COMMAND_WRAP = {"wrap", "Make a host installer from a DOS-format installer.",
                                       declareWrap, runWrapCommand};
