// The installer's own temporary files and an update's final step: leftovers under a temporary
// name never block a run, two runs into one directory never write one file, and an update that
// failed or was stopped anywhere before its final step leaves the earlier version as it was,
// so that it can be run again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "driver/staged_files.h"
#include "extraction_run.h"
#include "case_names.h"
#include "lzw_test_data.h"
#include "platform/host/dos_files.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const char* const FIRST_TEMP = "DOSI0000.$$$";

// Waits until the file exists, as long as the process `pid` lives; false when it ended first.
bool waitForFile(const std::string& path, pid_t pid) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(path)) {
            return true;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// What a directory holds: each entry's name, kind, mode and contents, so that "as it was" can be
// compared whole.
std::string snapshot(const std::string& dir) {
    std::string text;
    for (const std::string& name : listHostDir(dir)) {
        std::string path = dir + "/" + name;
        struct stat info {};
        lstat(path.c_str(), &info);
        text += name + " " + std::to_string(info.st_mode) + " " +
                std::to_string((long long)info.st_mtime);
        if (S_ISREG(info.st_mode)) {
            std::vector<uint8_t> bytes = readHostBytes(path);
            text += " " + std::to_string(referenceCrc32(bytes)) + ":" + std::to_string(bytes.size());
        }
        text += "\n";
    }
    return text;
}

void twoFiles(ArchiveBuilder& archive) {
    archive.addStored("A.DAT", bytesOf(100, 'a'));
    archive.addCompressed("B.DAT", randomBytes(40000, 2));
    archive.addEnd();
}

void expectTwoFiles(const ExtractionRun& run) {
    EXPECT_EQ(readHostBytes(run.target("A.DAT")), bytesOf(100, 'a'));
    EXPECT_EQ(readHostBytes(run.target("B.DAT")), randomBytes(40000, 2));
}

TEST(OwnTemporaryFiles, WhatStandsUnderATemporaryNameNeverBlocksARun) {
    struct Case {
        const char* what;
        std::function<bool(ExtractionRun&)> place;   // false: not possible here
    } cases[] = {
        {"a directory", [](ExtractionRun& run) {
             return mkdir(run.target(FIRST_TEMP).c_str(), 0755) == 0;
         }},
        {"a FIFO", [](ExtractionRun& run) {
             return mkfifo(run.target(FIRST_TEMP).c_str(), 0644) == 0;
         }},
        {"a link to a file beside the package",
         [](ExtractionRun& run) {
             writeHostFile(run.target("OTHER.TXT"), "linked");
             return symlink("OTHER.TXT", run.target(FIRST_TEMP).c_str()) == 0;
         }},
        {"a dangling link",
         [](ExtractionRun& run) { return symlink("nowhere", run.target(FIRST_TEMP).c_str()) == 0; }},
        {"a killed run's temporary file, in lower case",
         [](ExtractionRun& run) {
             writeHostFile(run.target("dosi0000.$$$"), "left behind");
             return true;
         }},
        {"a name the file system refuses once",
         [](ExtractionRun&) {
             hostFailCall(HOST_OP_CREATE, 1);
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractionRun run;
        twoFiles(run.archive);
        ASSERT_TRUE(c.place(run));
        std::string before = snapshot(run.target(""));
        EXPECT_TRUE(run.run());
        EXPECT_EQ(run.failure.kind, RUN_FAILURE_NONE) << run.failure.text;
        expectTwoFiles(run);
        // What stood there is as it was, and nothing else is left.
        for (const char* name : {"A.DAT", "B.DAT"}) {
            fs::remove(run.target(name));
        }
        EXPECT_EQ(snapshot(run.target("")), before);
        run.expectNothingOutsideTarget();
    }
}

// Two installers of one package into one directory, the first held in the middle of its first
// file while the second runs from start to end: each writes only its own temporary files, so
// both end complete and every file is whole.
TEST(OwnTemporaryFiles, TwoRunsIntoOneDirectoryNeverWriteOneFile) {
    for (int16_t mode : {EXTRACT_EACH_FILE, EXTRACT_ALL_AT_ONCE}) {
        SCOPED_TRACE(mode == EXTRACT_EACH_FILE ? "new installation" : "update");
        ExtractionRun run;
        run.archive.addStored("F1.BIN", randomBytes(40000, 1));   // three writes
        run.archive.addStored("BIG.DAT", randomBytes(60000, 2));
        run.archive.addEnd();
        run.open();
        std::string paused = run.drive.base + "/paused";
        std::string resume = run.drive.base + "/resume";
        fflush(nullptr);
        pid_t first = fork();
        ASSERT_GE(first, 0);
        if (first == 0) {
            run.reopen();
            hostPauseAtCall(HOST_OP_WRITE, 2, paused.c_str(), resume.c_str());
            bool done = extractFiles(&run.cursor, &run.failure, nullptr, mode);
            _exit(done && run.failure.kind == RUN_FAILURE_NONE ? 0 : 1);
        }
        bool held = waitForFile(paused, first);
        run.reopen();
        EXPECT_TRUE(extractFiles(&run.cursor, &run.failure, nullptr, mode)) << run.failure.text;
        writeHostFile(resume, "");
        int status = -1;
        ASSERT_EQ(waitpid(first, &status, 0), first);
        ASSERT_TRUE(held) << "the first run ended before it was held";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the first run did not end complete";
        EXPECT_EQ(readHostBytes(run.target("F1.BIN")), randomBytes(40000, 1));
        EXPECT_EQ(readHostBytes(run.target("BIG.DAT")), randomBytes(60000, 2));
        EXPECT_EQ(listHostDir(run.target("")), (Names{"BIG.DAT", "F1.BIN"}));
        fs::remove(paused);
        fs::remove(resume);
    }
}

// Starts the extraction of run in a child that is held when the nth call of op begins (until
// resume exists) and removes its temporary file on SIGHUP, as the terminal device's handler does
// before the signal ends the process. Returns the child's pid, or -1 when there is none.
pid_t forkHeldRun(ExtractionRun& run, int op, int nth, const std::string& paused,
                  const std::string& resume) {
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGHUP, [](int number) {
            hostRemovePendingTemp();
            signal(number, SIG_DFL);
            raise(number);
        });
        run.reopen();
        hostPauseAtCall(op, nth, paused.c_str(), resume.c_str());
        (void)extractFiles(&run.cursor, &run.failure, nullptr, EXTRACT_ALL_AT_ONCE);
        _exit(0);
    }
    return child;
}

// A signal that would end the installer waits while the final step renames, and ends it only
// once every file has its name: the step is never left half done by one.
TEST(OwnTemporaryFiles, ASignalDuringTheFinalStepWaitsUntilTheStepIsDone) {
    ExtractionRun run;
    writeHostFile(run.target("A.DAT"), "old a");
    writeHostFile(run.target("B.DAT"), "old b");
    twoFiles(run.archive);
    run.open();
    std::string paused = run.drive.base + "/paused";
    std::string resume = run.drive.base + "/resume";
    pid_t child = forkHeldRun(run, HOST_OP_REPLACE, 2, paused, resume);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitForFile(paused, child));
    kill(child, SIGHUP);
    writeHostFile(resume, "");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP);
    expectTwoFiles(run);
    EXPECT_EQ(listHostDir(run.target("")), (Names{"A.DAT", "B.DAT"}));
    fs::remove(paused);
    fs::remove(resume);
}

// An update over its earlier version, made to fail in every way the copying can, then run again
// as it is. Until the final step nothing of the earlier version changes, and a final step cut
// short is undone by the next run before it looks for the earlier version, so the second run
// finds it as the first did.
struct RerunCase {
    const char* name;
    // Arms the failure; false when it cannot be had here. The second run goes without it.
    std::function<bool(ExtractionRun&)> arm;
    int signal;            // sent to the run while it is held at a call; 0: none
    int pauseOp;           // the call: the pauseAt-th call of this operation
    int pauseAt;
    bool leavesTemporary;  // the run cannot clean up (SIGKILL): its temporary files stay
    std::function<void(ExtractionRun&)> clear;   // undoes what arm put in the way
    const char* failure;   // the run's failure report, the last line showing its name; or null
};

void earlierVersion(ExtractionRun& run) {
    writeHostFile(run.target("a.dat"), "old a");
    writeHostFile(run.target("B.DAT"), "old b");
    writeHostFile(run.target("KEEP.TXT"), "not in the update");
    chmod(run.target("a.dat").c_str(), 0640);
    chmod(run.target("B.DAT").c_str(), 0604);
}

void updateArchive(ArchiveBuilder& archive) {
    archive.addStored("A.DAT", bytesOf(100, 'a'));
    archive.addCompressed("B.DAT", randomBytes(40000, 2));
    archive.addStored("C.DAT", bytesOf(300, 'c'));   // new in this version
    archive.addEnd();
}

void noClear(ExtractionRun&) {}

// The run as the failure makes it end: in this process, or in a child held and sent a signal.
void runFailing(ExtractionRun& run, const RerunCase& c) {
    if (c.signal == 0) {
        EXPECT_FALSE(run.run(EXTRACT_ALL_AT_ONCE));
        hostShortWriteAfter(-1);
        return;
    }
    run.open();
    std::string paused = run.drive.base + "/paused";
    std::string resume = run.drive.base + "/resume";   // never made: the signal ends the wait
    pid_t child = forkHeldRun(run, c.pauseOp, c.pauseAt, paused, resume);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitForFile(paused, child));
    kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
    fs::remove(paused);
}

class UpdateRerun : public ::testing::TestWithParam<RerunCase> {};

TEST_P(UpdateRerun, AFailedUpdateLeavesTheEarlierVersionAndRunsAgain) {
    const RerunCase& c = GetParam();
    ExtractionRun run;
    earlierVersion(run);
    updateArchive(run.archive);
    std::string before = snapshot(run.target(""));
    if (!c.arm(run)) {
        GTEST_SKIP() << "this failure cannot be had here";
    }
    runFailing(run, c);
    recoverInterruptedUpdate();   // as the next run does once the directory is accepted
    if (c.failure != nullptr) {
        EXPECT_EQ(std::string(run.failure.text), c.failure);
        std::string name = std::string(c.failure).substr(0, 5);
        EXPECT_EQ(dialogRowText(conWhereY() - 1).substr(0, 16), "  " + name + " [failed]");
    } else if (c.signal == 0) {
        EXPECT_EQ(run.failure.kind, RUN_FAILURE_NONE);
    }
    c.clear(run);
    if (c.leavesTemporary) {
        // Only whole temporary files of its own beside the earlier version.
        for (const std::string& name : listHostDir(run.target(""))) {
            if (name.size() == 12 && name.compare(8, 4, ".$$$") == 0) {
                fs::remove(run.target(name));
            }
        }
    }
    EXPECT_EQ(snapshot(run.target("")), before);

    run.failure = RunFailure{};
    resetTestDevice();
    hostFailCall(HOST_OP_CREATE, 0);
    hostFailCall(HOST_OP_REPLACE, 0);
    hostFailCall(HOST_OP_FAR_RESERVE, 0);
    run.reopen();
    EXPECT_TRUE(extractFiles(&run.cursor, &run.failure, nullptr, EXTRACT_ALL_AT_ONCE)) << run.failure.text;
    EXPECT_EQ(readHostBytes(run.target("a.dat")), bytesOf(100, 'a'));
    EXPECT_EQ(readHostBytes(run.target("B.DAT")), randomBytes(40000, 2));
    EXPECT_EQ(readHostBytes(run.target("C.DAT")), bytesOf(300, 'c'));
    EXPECT_EQ(readHostFile(run.target("KEEP.TXT")), "not in the update");
    struct stat info {};
    ASSERT_EQ(stat(run.target("a.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(listHostDir(run.target("")), (Names{"B.DAT", "C.DAT", "KEEP.TXT", "a.dat"}));
    run.expectNothingOutsideTarget();
}

const RerunCase RERUN_CASES[] = {
    {"a directory stands under a new file's name",
     [](ExtractionRun& run) { return mkdir(run.target("C.DAT").c_str(), 0755) == 0; }, 0, 0, 0,
     false, [](ExtractionRun& run) { rmdir(run.target("C.DAT").c_str()); },
     "C.DAT: cannot be created"},
    {"Esc during copying",
     [](ExtractionRun&) {
         pushTestKey(27);
         return true;
     },
     0, 0, 0, false, noClear, nullptr},
    {"a full disk",
     [](ExtractionRun&) {
         hostShortWriteAfter(100 + 20000);
         return true;
     },
     0, 0, 0, false, noClear, "B.DAT: cannot be written completely (disk full?)"},
    {"the final step fails on its second name",
     [](ExtractionRun&) {
         hostFailCall(HOST_OP_REPLACE, 2);
         return true;
     },
     0, 0, 0, false, noClear, "B.DAT: cannot be replaced; every earlier file is kept"},
    {"the final step cannot keep the second earlier file",
     [](ExtractionRun&) {
         // Three temporary files, the first earlier file's kept name, then every creation fails.
         hostFailCallsFrom(HOST_OP_CREATE, 5);
         return true;
     },
     0, 0, 0, false, noClear, "B.DAT: cannot be replaced; every earlier file is kept"},
    {"no memory to hold the files until the last one",
     [](ExtractionRun&) {
         hostFailCallsFrom(HOST_OP_FAR_RESERVE, 1);
         return true;
     },
     0, 0, 0, false, noClear, "A.DAT: no memory to hold it until the last file"},
    {"SIGHUP", [](ExtractionRun&) { return true; }, SIGHUP, HOST_OP_WRITE, 3, false, noClear, nullptr},
    {"SIGKILL", [](ExtractionRun&) { return true; }, SIGKILL, HOST_OP_WRITE, 3, true, noClear,
     nullptr},
    // The second file is about to take its name: the first has its new version, its earlier
    // one waits under a temporary name, the journal says so.
    {"SIGKILL in the final step", [](ExtractionRun&) { return true; }, SIGKILL, HOST_OP_REPLACE,
     2, true, noClear, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Failures, UpdateRerun, ::testing::ValuesIn(RERUN_CASES),
                         caseTestName<RerunCase>);

}  // namespace

namespace {

// Two names of an archive that DOS makes one (a base cut to 8 characters) both replace the
// earlier file in the final step, the second over the first. Undone, the name must get back the
// earlier file, not the first one's new data: a final step that fails later, and one killed
// there and undone by the next run.
class NamesDosMakesOne : public ::testing::TestWithParam<RerunCase> {};

TEST_P(NamesDosMakesOne, AnUndoneFinalStepGivesTheNameBackItsEarlierFile) {
    const RerunCase& c = GetParam();
    ExtractionRun run;
    writeHostFile(run.target("LONGNAME.DA"), "old");
    run.archive.addStored("LONGNAMEA.DA", bytesOf(100, 'a'));
    run.archive.addStored("LONGNAMEB.DA", bytesOf(200, 'b'));
    run.archive.addStored("C.DAT", bytesOf(300, 'c'));
    run.archive.addEnd();
    std::string before = snapshot(run.target(""));
    ASSERT_TRUE(c.arm(run));
    runFailing(run, c);
    recoverInterruptedUpdate();
    c.clear(run);
    if (c.leavesTemporary) {
        for (const std::string& name : listHostDir(run.target(""))) {
            if (name.size() == 12 && name.compare(8, 4, ".$$$") == 0) {
                fs::remove(run.target(name));
            }
        }
    }
    EXPECT_EQ(readHostFile(run.target("LONGNAME.DA")), "old");
    EXPECT_EQ(snapshot(run.target("")), before);
}

const RerunCase SAME_NAME_CASES[] = {
    {"the final step fails on the file after them",
     [](ExtractionRun&) {
         hostFailCall(HOST_OP_REPLACE, 3);
         return true;
     },
     0, 0, 0, false, noClear, "C.DAT: cannot be replaced; every earlier file is kept"},
    {"SIGKILL as the file after them takes its name", [](ExtractionRun&) { return true; },
     SIGKILL, HOST_OP_REPLACE, 3, true, noClear, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Failures, NamesDosMakesOne, ::testing::ValuesIn(SAME_NAME_CASES),
                         caseTestName<RerunCase>);

}  // namespace
