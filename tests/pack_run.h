// Runs dosinst-pack as a user does, for the tests of the packing tool's command line: in a
// directory of the test, with TZ=UTC so that DOS stamps read the same everywhere, standard input
// from /dev/null, standard output and error captured in files there.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "e2e_support.h"
#include "host_files.h"

struct ToolRun {
    int status = -1;   // exit status, or -1 when ended by a signal
    int signal = 0;
    bool hung = false;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::vector<std::string> env = {};   // NAME=VALUE added to the environment
    std::string stdoutPath = {};         // standard output appended to this file instead
    std::string cwd = {};                // where it runs, instead of the test's directory
    int limitSeconds = 0;                // a run not ended by then counts as hung and is killed
    uint64_t fileSizeLimit = 0;          // the largest file it may write (RLIMIT_FSIZE), 0 for any
};

// The dosinst-pack of this build, or of DOSINST_BIN.
inline std::string packProgram() {
    const char* bin = std::getenv("DOSINST_BIN");
    return std::string(bin ? bin : "build/bin") + "/dosinst-pack";
}

// Runs dosinst-pack with args in dir (or options.cwd); .out and .err in dir hold what it wrote.
inline ToolRun runPack(const std::string& dir, const std::vector<std::string>& args,
                       const RunOptions& options = {}) {
    ToolRun run;
    std::string out = dir + "/.out", err = dir + "/.err";
    std::vector<std::string> argv{packProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    // A SOURCE_DATE_EPOCH of the caller's environment would change every file's date.
    std::vector<std::string> env{"TZ=UTC", "SOURCE_DATE_EPOCH"};
    env.insert(env.end(), options.env.begin(), options.env.end());
    pid_t child = fork();
    if (child == 0) {
        int o = options.stdoutPath.empty()
                    ? open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                    : open(options.stdoutPath.c_str(), O_WRONLY | O_APPEND);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(o, 1);
        dup2(e, 2);
        dup2(in, 0);
        if (options.fileSizeLimit > 0) {
            struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        e2e::execInChild(argv, env, options.cwd.empty() ? dir : options.cwd);
    }
    int status = 0;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(options.limitSeconds);
    while (options.limitSeconds > 0 && waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            run.hung = true;
            kill(child, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (options.limitSeconds <= 0 || run.hung) {
        waitpid(child, &status, 0);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = options.stdoutPath.empty() ? readHostFile(out) : "";
    run.err = readHostFile(err);
    return run;
}

// One line on standard error, beginning "dosinst-pack: " and holding needle, with this status.
inline ::testing::AssertionResult oneErrorLine(const ToolRun& run, int status,
                                               const std::string& needle = "") {
    if (run.hung) {
        return ::testing::AssertionFailure() << "did not end";
    }
    if (run.status != status) {
        return ::testing::AssertionFailure() << "status " << run.status << " (signal "
                                             << run.signal << "), stderr: " << run.err;
    }
    // A failure of the tool, or an error at its place in a file (FILE:LINE:COLUMN: error: ...).
    bool placed = run.err.find(": error: ") != std::string::npos;
    if ((run.err.rfind("dosinst-pack: ", 0) != 0 && !placed) ||
        run.err.find('\n') != run.err.size() - 1) {
        return ::testing::AssertionFailure() << "not one line: " << run.err;
    }
    if (run.err.find(needle) == std::string::npos) {
        return ::testing::AssertionFailure() << "no \"" << needle << "\" in: " << run.err;
    }
    return ::testing::AssertionSuccess();
}

// A test of the packing tool: its own directory, removed afterwards also by a failed assertion,
// the tool run there and the package's files written into it. A fixture with files of its own
// calls ASSERT_NO_FATAL_FAILURE(PackTest::SetUp()) before writing them.
class PackTest : public ::testing::Test {
protected:
    ScopedTempDir temp{"pack"};
    std::filesystem::path dir = temp.path;

    void SetUp() override {
        ASSERT_FALSE(temp.path.empty()) << "no temporary directory";
    }

    ToolRun pack(const std::vector<std::string>& args, const RunOptions& options = {}) {
        return runPack(dir.string(), args, options);
    }

    std::filesystem::path file(const std::string& name, const std::string& content) {
        std::filesystem::path path = dir / name;
        writeHostFile(path, content);
        return path;
    }
};
