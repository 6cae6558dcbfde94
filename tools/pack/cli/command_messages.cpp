// dosinst-pack messages: an installer's message text as source.
#include <cstdio>

#include "pack/authoring/message_source.h"
#include "pack/cli/archive_file.h"
#include "pack/cli/command_table.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"

namespace {

// Turns the message text of an installer back into source and writes it to standard output or a
// file. runMessages claims the output file if one is named, opens the archive, converts the
// message bytes in memory, and only then writes or commits the result.
struct MessagesOptions {
    std::string file;
    std::string output;   // empty: standard output
};

int runMessages(const MessagesOptions& options) {
    OutputTarget output;
    if (!options.output.empty()) {
        // Comes before the archive is opened and is told the input's name. The target is committed
        // only once the source is complete, so an archive that fails to open never reaches
        // commitOutput.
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

// The options as the command line gives them.
MessagesOptions parsed;

void declareMessages(CLI::App* command) {
    command->add_option("FILE", parsed.file, "DOS-format or host installer")->required();
    command->add_option("-o,--output", parsed.output,
                        "Write the source here instead of standard output");
}

int runMessagesCommand(const CLI::App&) {
    return runMessages(parsed);
}

}  // namespace

const PackCommand PACK_COMMAND_MESSAGES = {"messages",
                                           "Write an installer's message text as source.",
                                           declareMessages, runMessagesCommand};
