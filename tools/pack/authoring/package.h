// The package record of dosinst-pack build: what the command line and the package file both fill.
#pragma once

#include <string>
#include <vector>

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
    std::string where;   // "PACKAGE.toml:LINE:COLUMN" of its [[accept]] table, or "--accept"
};

struct BuildOptions {
    std::string packageFile;             // -f: the package file, empty for none
    std::string output;
    std::string messagesPath;            // empty: the default English text
    std::string defaultDir;
    bool defaultDirGiven = false;
    std::string defaultDirPlace;         // "FILE:LINE:COLUMN" when it comes from the package file
    int requiredKb = -1;                 // -1: the sum of the file sizes in whole KB
    std::string date;                    // "YYYY-MM-DD HH:MM:SS" for every file, empty for none
    std::string dateWhere;               // "FILE:LINE:COLUMN" when it comes from the package file
    std::vector<std::string> accept;     // --accept LABEL=DIR
    std::vector<AcceptedVersion> acceptedVersions;   // from the package file, when no --accept
    bool store = false;
    unsigned jobs = 0;                   // 0: one per processor, at most 16
    bool host = false;
    std::string runtimePath;             // empty: the dosinst beside dosinst-pack
    std::vector<std::string> files;      // from the command line
    std::vector<BuildFile> fileEntries;  // from the package file, when no FILE is given
    bool noChecksums = false;            // no checksum block behind the end record
    bool strict = false;                 // every warning is an error
    bool quiet = false;                  // no summary line
    bool verbose = false;                // the summary line on standard error, always
};
