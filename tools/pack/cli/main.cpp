// dosinst-pack: builds, lists, checks, extracts and wraps dosinst installers.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "pack/cli/command_table.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"

namespace {

// Help and version text to standard output; an output that cannot take it is a failure, not a
// silent success.
int printText(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    try {
        flushStandardOutput();
    } catch (const PackError& error) {
        packFailure(error.what());
        return error.status;
    }
    return PACK_EXIT_OK;
}

// CLI11 reports in several lines; every failure of ours is one line.
int usageError(const std::string& text) {
    packFailure(text + " (see dosinst-pack --help)");
    return PACK_EXIT_USAGE;
}

// The command is the first argument that is not an option (the program itself has no option
// that takes a value); CLI11 would take an unknown one for a stray argument.
const char* unknownCommand(int argc, char** argv, const CLI::App& app) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            continue;
        }
        for (const CLI::App* command : app.get_subcommands({})) {
            if (command->get_name() == argv[i]) {
                return nullptr;
            }
        }
        return argv[i];
    }
    return nullptr;
}

}  // namespace

// The bash completion in dosinst-pack.bash offers the commands and options of the command table:
// change it with them (tests/install/completion_test.sh compares it with --help).
int main(int argc, char** argv) {
    CLI::App app{"dosinst-pack: builds, lists, checks, extracts, wraps and previews dosinst "
                 "installers.",
                 "dosinst-pack"};
    // Alone, the program says what it can do, as help does.
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", "dosinst-pack " DOSINST_VERSION);

    for (const PackCommand* command : PACK_COMMANDS) {
        command->declareOptions(app.add_subcommand(command->name, command->summary));
    }

    if (const char* command = unknownCommand(argc, argv, app)) {
        return usageError(std::string("unknown command '") + command + "'");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return printText(app.help());   // the help of the command that asked for it
    } catch (const CLI::CallForAllHelp&) {
        return printText(app.help("", CLI::AppFormatMode::All));
    } catch (const CLI::CallForVersion&) {
        // Authors ship what this program writes: the licence belongs with the version.
        return printText(std::string("dosinst-pack ") + DOSINST_VERSION +
                         "\nCopyright (c) 2026 the dosinst developers. MIT licence, without "
                         "warranty:\nits text is in LICENSE and in the copyright file of the "
                         "documentation.\n");
    } catch (const CLI::ParseError& error) {
        return usageError(error.what());
    }

    try {
        for (const PackCommand* command : PACK_COMMANDS) {
            const CLI::App* parsed = app.get_subcommand(command->name);
            if (parsed->parsed()) {
                return command->run(*parsed);
            }
        }
        return printText(app.help());   // no command given
    } catch (const PackError& error) {
        std::fflush(stdout);
        if (*error.what() != 0) {   // empty: the errors are written already (build_errors.h)
            packFailure(error.what());
        }
        return error.status;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        packFailure(error.what());
        return PACK_EXIT_DAMAGED;
    }
}
