// The commands of dosinst-pack, in the order --help lists them. Each command's file owns its
// options and declares them on its parser; main walks this table to build the command line and to
// run the one command it names. A new command is one file and one row here.
#pragma once

#include <CLI/CLI.hpp>

struct PackCommand {
    const char* name;
    const char* summary;                          // its line in --help
    void (*declareOptions)(CLI::App* command);    // binds the options to the command's record
    int (*run)(const CLI::App& command);          // the exit status, or throws PackError
};

extern const PackCommand PACK_COMMAND_BUILD;
extern const PackCommand PACK_COMMAND_LIST;
extern const PackCommand PACK_COMMAND_MESSAGES;
extern const PackCommand PACK_COMMAND_CHECK;
extern const PackCommand PACK_COMMAND_EXTRACT;
extern const PackCommand PACK_COMMAND_WRAP;
extern const PackCommand PACK_COMMAND_PREVIEW;
extern const PackCommand PACK_COMMAND_HELP;

inline const PackCommand* const PACK_COMMANDS[] = {
    &PACK_COMMAND_BUILD,   &PACK_COMMAND_LIST, &PACK_COMMAND_MESSAGES, &PACK_COMMAND_CHECK,
    &PACK_COMMAND_EXTRACT, &PACK_COMMAND_WRAP, &PACK_COMMAND_PREVIEW, &PACK_COMMAND_HELP,
};
