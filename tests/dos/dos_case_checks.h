// What a DOS case compares once both runs ended: the DOS run's drives (folders, whatever machine
// held them) against the host build's run of the same installer with the same keys. Each check
// returns its failures as lines, empty when it holds.
#pragma once

#include <string>
#include <vector>

struct CaseRuns {
    std::string dosC;        // drive C: after the DOS run
    std::string dosD;        // drive D:: SCREENS.BIN, TRACE.TXT, RC.TXT
    std::string hostC;       // drive C: after the host run
    std::string hostScreens;
    std::string hostOut;     // the host run's standard output and error
    int dosStatus = -1;      // from RC.TXT; -1 when it is missing
    int hostStatus = -1;
    bool realDates = false;  // the machine keeps the dates DOS sets (FreeDOS's FAT, not DOSBox)
    bool traced = true;      // the test build ran and wrote TRACE.TXT
    std::string machineOutput;   // what Bochs wrote, port E9h's bytes among it
};

using Failures = std::vector<std::string>;

// The characters of screen N (from 0) of a screens file, as 25 lines of text.
std::string screenText(const std::string& screensPath, size_t screen);
size_t screenCount(const std::string& screensPath);

// The free-space figures the DOS run was told ("CLUSTERS SECTORS BYTES"), "" when none.
std::string traceFreeSpace(const std::string& tracePath);

void checkScreens(const CaseRuns& runs, Failures* failures);

// Each file of the package in TARGET is byte-exact on both drives, and DOS set the archive's
// date on it (the trace says so; where the machine keeps dates, the file has it too).
void checkFiles(const CaseRuns& runs, const std::string& target,
                const std::vector<std::string>& names, Failures* failures);

// TARGET holds exactly these names on both drives (nothing else, no temporary file).
void checkTargetHolds(const CaseRuns& runs, const std::string& target,
                      const std::vector<std::string>& names, Failures* failures);

// Both drives hold the same tree with the same bytes, apart from the names in ignored.
void checkTrees(const CaseRuns& runs, const std::vector<std::string>& ignored, Failures* failures);

void checkAbsent(const CaseRuns& runs, const std::vector<std::string>& paths, Failures* failures);

// A failed file as both runs show it: its line ends with " [failed]" on the last screen, the
// bell rang once, the list waited for Enter, and the host named the failure.
void checkFailedFile(const CaseRuns& runs, const std::string& name, const std::string& reason,
                     Failures* failures);

std::vector<std::string> splitWords(const char* text);
