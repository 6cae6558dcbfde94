// The dosinst-pack commands, each taking its parsed options and returning the exit status (or
// throwing PackError). main.cpp maps the command line onto these records.
#pragma once

#include <string>
#include <vector>

struct BuildOptions {
    std::string output;
    std::string messagesPath;            // empty: the default English text
    std::string defaultDir;
    int requiredKb = -1;                 // -1: the sum of the file sizes in whole KB
    std::vector<std::string> accept;     // LABEL=DIR
    bool store = false;
    unsigned jobs = 0;                   // 0: one per processor, at most 16
    bool host = false;
    std::string runtimePath;             // empty: the dosinst beside dosinst-pack
    std::vector<std::string> files;
    bool strict = false;                 // every warning is an error
    bool quiet = false;                  // no summary line
};

struct ListOptions {
    std::string file;
    bool json = false;
};

struct MessagesOptions {
    std::string file;
    std::string output;   // empty: standard output
};

struct CheckOptions {
    std::string file;
    bool quiet = false;
};

struct ExtractOptions {
    std::string file;
    std::string directory = ".";
    bool quiet = false;
};

struct WrapOptions {
    std::string input;
    std::string output;
    std::string runtimePath;
};

int runBuild(const BuildOptions& options);
int runList(const ListOptions& options);
int runMessages(const MessagesOptions& options);
int runCheck(const CheckOptions& options);
int runExtract(const ExtractOptions& options);
int runWrap(const WrapOptions& options);

// The host installer program for --host and wrap: the ELF image of the named runtime (by default
// the dosinst beside the running dosinst-pack), without anything appended to it.
std::vector<uint8_t> hostRuntimeImage(const std::string& runtimePath);
std::string hostRuntimePath(const std::string& runtimePath);
