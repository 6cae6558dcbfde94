// dosinst-pack help [COMMAND]: the commands, or one command's options, as --help gives them.
#include "pack/cli/command_table.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"

namespace {

std::string named;   // the command asked about, empty for all

void declareHelp(CLI::App* command) {
    command->add_option("COMMAND", named, "The command whose options to print");
}

int runHelpCommand(const CLI::App& command) {
    const CLI::App* program = command.get_parent();
    std::string text;
    if (named.empty()) {
        // Not program->help(), which gives the help of the command being run: this one.
        text = program->get_formatter()->make_help(program, program->get_name(),
                                                   CLI::AppFormatMode::Normal);
    } else {
        const CLI::App* asked = nullptr;
        for (const CLI::App* each : program->get_subcommands({})) {
            asked = each->get_name() == named ? each : asked;
        }
        if (asked == nullptr) {
            throw PackError(PACK_EXIT_USAGE, "unknown command '" + named + "' (see dosinst-pack "
                                             "--help)");
        }
        text = asked->help(program->get_name());
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    flushStandardOutput();
    return PACK_EXIT_OK;
}

}  // namespace

const PackCommand PACK_COMMAND_HELP = {"help", "Print the commands, or the options of one.",
                                       declareHelp, runHelpCommand};
