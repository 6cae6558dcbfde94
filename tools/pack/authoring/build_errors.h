// The errors of one build, collected so that a run reports every mistake of a package file at
// once, each at its place, instead of one per run.
#pragma once

#include <string>
#include <vector>

struct BuildError {
    std::string where;   // "PACKAGE.toml:LINE:COLUMN", a path, or empty
    std::string text;    // what is wrong, and what would do instead
    int status;          // PACK_EXIT_USAGE for a mistake, PACK_EXIT_DAMAGED for an unusable input
};

struct BuildErrors {
    std::vector<BuildError> list;
};

void noteError(BuildErrors* errors, const std::string& where, const std::string& text,
               int status);

// "WHERE: error: TEXT" for an error with a place in a file (it has a line and a column), else
// "dosinst-pack: WHERE: TEXT" as every other failure of the tool.
std::string formatError(const BuildError& error);

// When any error was noted: writes each on its own line on standard error, in the order noted,
// and throws PackError with the highest status and no text of its own (main writes nothing more).
void stopOnErrors(const BuildErrors& errors);
