// The package of dosinst-pack build: one record that the command line and the package file both
// fill, each value already in the form the build uses, and that the build completes with the
// archive's content.
#pragma once

#include <string>
#include <vector>

#include "archive/version_record.h"
#include "pack/authoring/build_date.h"
#include "pack/authoring/message_source.h"
#include "pack/format/archive_writer.h"

// One file of the package: its path, and the DOS name and storing the package file may give it.
struct BuildFile {
    std::string path;
    std::string name;     // empty: the last part of the path
    bool store = false;   // store it as it is, never compress
    std::string where;    // "PACKAGE.toml:LINE:COLUMN" of its entry, empty from the command line
    std::string nameWhere;   // the same for its name
    std::string source;      // the path as the author wrote it
};

// One file that identifies an earlier version: a name in its directory (or installer), and the
// DOS name it was installed under when that differs.
struct AcceptedFile {
    std::string source;   // relative to the version's directory, or a name in its installer
    std::string name;     // empty: the last part of source
    std::string where;    // its place in the package file
};

// An earlier version an update accepts: its label, and where its files are.
struct AcceptedVersion {
    std::string label;
    std::string dir;         // a directory holding the version's files, or
    std::string installer;   // the installer that released it
    bool hasFiles = false;   // files names the members; otherwise every file, less exclude
    std::vector<AcceptedFile> files;
    std::vector<AcceptedFile> exclude;   // left out: files that change after installation
    std::string where;   // "PACKAGE.toml:LINE:COLUMN" of its [[accept]] table, empty for --accept
};

// A place is "PACKAGE.toml:LINE:COLUMN" for a value of the package file and empty (or the
// option's name) for one of the command line, so that a mistake is told where it was made.
struct Package {
    // What the author gives.
    std::string output;
    std::string messagesPath;            // empty: the built-in wording
    bool hasDefaultDir = false;
    std::string defaultDir;              // as given; the archive holds it in code page 437
    std::string defaultDirWhere;
    bool hasRequiredKb = false;          // otherwise the sum of the file sizes in whole KB
    BuildDate date;                      // fixed when the author gives one
    std::string dateWhere;               // "--date", or its place in the package file
    std::vector<BuildFile> files;
    std::vector<AcceptedVersion> accepted;

    // The package as its archive holds it: store and a given required space as the author
    // gives them, the rest made by the build from the values above.
    PackInput archive;
    // Where each byte of archive.messageText was written; empty for the built-in wording.
    std::vector<MessageSourcePlace> messagePlaces;
};

// The name warnings give the message text's source.
std::string messageSourceName(const Package& package);

// The labels of the version groups, in code page 437 as the installer shows them.
std::vector<std::string> versionLabels(const std::vector<VersionRecord>& table);

// Whether every group of the table holds a member of this name; false without groups.
bool everyVersionHolds(const std::vector<VersionRecord>& table, const char* dosName);

// Whether a CONFIG.EXE will be in the target directory when the last screen is shown: the
// package's own, or the one every accepted earlier version holds (the update check found one).
bool configProgramThere(const PackInput& archive);
