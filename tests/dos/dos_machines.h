// The machines the DOS cases run on: DOSBox with its own DOS, and FreeDOS on Bochs in real mode or
// under a memory manager in virtual 8086 mode. Every machine gets the same two drives: C: the
// target, D: the installer with its key script and what the run records. Before a run each is a
// host folder; after it the folders hold what DOS left on the drives, whatever the machine keeps
// them in (a mounted folder, a FAT image).
#pragma once

#include <string>
#include <vector>

enum DosRunner {
    RUNNER_DOSBOX,
    RUNNER_FREEDOS,          // FreeDOS in real mode on Bochs, which enforces segment limits
    RUNNER_FREEDOS_JEMMEX,   // the same with the memory manager that runs DOS in V86 mode
};

const char* runnerName(DosRunner runner);

enum DriveKind {
    DRIVE_FOLDER,      // room to spare
    DRIVE_SMALL,       // about 1 MB free
    DRIVE_FULL,        // a small FAT drive with about 115 KB free
    DRIVE_READ_ONLY,   // every write refused
    // Bochs: what the folder of C: holds is on a write-protected floppy in B: instead, which
    // makes DOS call its critical-error handler; C: is an empty hard disk
    DRIVE_WRITE_PROTECTED_FLOPPY,
};

struct DosMachine {
    DosRunner runner;
    std::string work;     // a folder of the run's own for images and logs
    std::string driveC;   // folder
    std::string driveD;   // folder; RUN.BAT there is what the machine runs
    DriveKind driveKind;
};

// Why this runner cannot run here ("" when it can): an emulator or the FreeDOS files missing.
std::string runnerMissing(DosRunner runner);

// Boots or starts the machine, runs D:\RUN.BAT and copies the drives back into their folders.
// "" when the run ended by itself; otherwise what went wrong, with the end of the emulator's log.
std::string runDosMachine(const DosMachine& machine);

// Where the DOS build's files are (build/dos), the host programs (build/bin) and the FreeDOS files.
std::string dosBuildDir();
std::string hostBinDir();
std::string dosPlatformDir();

// Runs a program with its standard output and error into outPath, standard input from
// /dev/null, env (NAME=VALUE) added and unset (NAME) removed, in dir when one is given; the exit
// status, 128 + the signal for a program ended by one, -1 when it cannot be started.
int runProgram(const std::vector<std::string>& argv, const std::string& outPath,
               const std::vector<std::string>& env = {},
               const std::vector<std::string>& unset = {}, const std::string& dir = "");

// An X display of Xvfb's for the emulators that need one, started once per process; "" when
// Xvfb is missing.
std::string testDisplay();
