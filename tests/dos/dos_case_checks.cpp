// The comparisons of a DOS run with the host run: screens byte for byte, files and their dates,
// trees, and what a failed file shows.
#include "dos_case_checks.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "dos_packages.h"
#include "host_files.h"

namespace {

// Compares what a DOS run left in its folders with what the host run left in its own, and adds a
// message to failures where they disagree. Screens are compared as raw bytes and turned into text
// only to be searched or shown. Dates from file times and from the trace are brought to one text
// form, so that they compare as strings. The trace tells what DOS was asked to do even where the
// drive does not keep it. The checks only read what the runs wrote and share nothing but the
// failures list, so their order is free.
const size_t SCREEN_BYTES = 4000;
const size_t SCREEN_COLUMNS = 80;

std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> found;
    std::istringstream text(readHostFile(path));
    std::string line;
    while (std::getline(text, line)) {
        // DOS ends its lines with CR LF; without the CR they match the same words and names as the
        // host's lines.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        found.push_back(line);
    }
    return found;
}

std::string dateText(time_t when) {
    struct tm fields {};
    // UTC keeps the host's time zone out of the text, as a DOS date carries no zone.
    gmtime_r(&when, &fields);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

// A DOS date and time (as the trace gives them) as text.
std::string dosDateText(unsigned time, unsigned date) {
    char text[32];
    // The date packs the year from 1980, month and day; the time packs hours, minutes and seconds
    // halved. Time 25541 and date 10785 give "2001-01-01 12:30:10". An odd second cannot be
    // expressed, so an archive date with one would never match.
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
             (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

time_t modified(const std::string& path) {
    struct stat info {};
    // A file that cannot be read by stat gets time 0, which shows as 1970-01-01 00:00:00 in a
    // message.
    return stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// The date DOS set on a file: the "time" line written while the file was the temporary file that
// its "replace" line names ("from ..." just before it); "" when none. An update dates every file
// first and gives them their names at the end.
std::string tracedDate(const std::string& tracePath, const std::string& name) {
    std::map<std::string, std::string> dated;   // by the name created last before the time
    std::string created;
    std::string from;
    for (const std::string& line : lines(tracePath)) {
        unsigned time = 0;
        unsigned date = 0;
        if (line.rfind("create ", 0) == 0) {
            created = line.substr(7);
        } else if (sscanf(line.c_str(), "time %u %u", &time, &date) == 2) {
            // A temporary name used again overwrites its earlier date. As the trace is read in
            // order, the "replace" line sees the date that was valid when the file got its name.
            // For "create A", "time 25541 10785", "from A", "replace MANUAL.TXT", the date of A is
            // the one returned for MANUAL.TXT.
            dated[created] = dosDateText(time, date);
        } else if (line.rfind("from ", 0) == 0) {
            from = line.substr(5);
        } else if (line == "replace " + name) {
            auto found = dated.find(from);
            return found != dated.end() ? found->second : "";
        }
    }
    return "";
}

size_t countLines(const std::string& path, const std::string& wanted) {
    std::vector<std::string> all = lines(path);
    return (size_t)std::count(all.begin(), all.end(), wanted);
}

std::vector<std::string> treeWithout(const std::string& root,
                                     const std::vector<std::string>& ignored) {
    std::vector<std::string> tree;
    for (const std::string& name : hostTree(root)) {
        // Only the exact path from the root is left out: ignoring a directory's entry would still
        // keep the entries below it.
        if (std::find(ignored.begin(), ignored.end(), name) == ignored.end()) {
            tree.push_back(name);
        }
    }
    return tree;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

}  // namespace

std::vector<std::string> splitWords(const char* text) {
    std::vector<std::string> words;
    // A null text gives no words, so optional lists can be passed as they are.
    std::istringstream in(text != nullptr ? text : "");
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

size_t screenCount(const std::string& screensPath) {
    // Whole screens only; a cut-off last one is not counted.
    return readHostBytes(screensPath).size() / SCREEN_BYTES;
}

std::string screenText(const std::string& screensPath, size_t screen) {
    std::vector<uint8_t> bytes = readHostBytes(screensPath);
    std::string text;
    for (size_t cell = 0; cell < SCREEN_BYTES / 2; ++cell) {
        // A cell is a character byte followed by its attribute, which is skipped here. Cell 80 of
        // screen 1, the start of its second row, is at 4000 + 160 = 4160. Cells past the end of
        // the file become blanks.
        size_t at = screen * SCREEN_BYTES + cell * 2;
        uint8_t ch = at < bytes.size() ? bytes[at] : ' ';
        text += ch >= 32 && ch < 127 ? (char)ch : '.';
        if ((cell + 1) % SCREEN_COLUMNS == 0) {
            text += '\n';
        }
    }
    return text;
}

std::string traceFreeSpace(const std::string& tracePath) {
    for (const std::string& line : lines(tracePath)) {
        if (line.rfind("free ", 0) == 0) {
            return line.substr(5);
        }
    }
    return "";
}

void checkScreens(const CaseRuns& runs, Failures* failures) {
    std::string dosPath = runs.dosD + "/SCREENS.BIN";
    std::vector<uint8_t> dos = readHostBytes(dosPath);
    std::vector<uint8_t> host = readHostBytes(runs.hostScreens);
    // Tested first, since two empty files would compare as equal and pass.
    if (dos.empty()) {
        failures->push_back("the DOS run wrote no screens");
        return;
    }
    auto differ = std::mismatch(dos.begin(), dos.end(), host.begin(), host.end());
    if (differ.first == dos.end() && differ.second == host.end()) {
        return;
    }
    // One file is the beginning of the other, so there is no differing byte to show, only the two
    // lengths in screens.
    if (differ.first == dos.end() || differ.second == host.end()) {
        failures->push_back("the runs wrote " + std::to_string(dos.size() / SCREEN_BYTES) +
                            " (DOS) and " + std::to_string(host.size() / SCREEN_BYTES) +
                            " (host) screens");
        return;
    }
    // Byte 9000 is byte 1000 of screen 2. An odd position is an attribute byte, and then the two
    // texts in the message can look the same.
    size_t byte = (size_t)(differ.first - dos.begin());
    size_t screen = byte / SCREEN_BYTES;
    failures->push_back("screen " + std::to_string(screen) + " differs (byte " +
                        std::to_string(byte % SCREEN_BYTES) + " of it); DOS, then host:\n" +
                        screenText(dosPath, screen) + screenText(runs.hostScreens, screen));
}

void checkFiles(const CaseRuns& runs, const std::string& target,
                const std::vector<std::string>& names, Failures* failures) {
    for (const std::string& name : names) {
        std::vector<uint8_t> expected = readHostBytes(packageSource(name));
        std::string dosFile = runs.dosC + "/" + target + "/" + name;
        std::string hostFile = runs.hostC + "/" + target + "/" + name;
        // The existence test keeps a missing file from passing for one whose expected content is
        // empty.
        if (readHostBytes(dosFile) != expected || !hostExists(dosFile)) {
            failures->push_back(target + "/" + name + " is not exact on DOS");
        }
        if (readHostBytes(hostFile) != expected || !hostExists(hostFile)) {
            failures->push_back(target + "/" + name + " is not exact on the host");
        }
        // The date of the package's source file is the reference for all three comparisons: the
        // trace, the host's file and, where the machine keeps dates, the file on the DOS drive.
        std::string archive = dateText(modified(packageSource(name)));
        std::string traced = tracedDate(runs.dosD + "/TRACE.TXT", name);
        if (!runs.traced) {
            // The real build writes no trace; the drive's own date is checked below.
        } else if (traced.empty()) {
            failures->push_back("the DOS run set no date for " + name);
        } else if (traced != archive) {
            failures->push_back("DOS set " + name + " to " + traced + ", the archive has " + archive);
        }
        std::string host = dateText(modified(hostFile));
        if (host != archive) {
            failures->push_back("the host set " + name + " to " + host + ", the archive has " +
                                archive);
        }
        std::string kept = dateText(modified(dosFile));
        if (runs.realDates && kept != archive) {
            failures->push_back(name + " is dated " + kept + " on the DOS drive, the archive has " +
                                archive);
        }
    }
}

void checkTargetHolds(const CaseRuns& runs, const std::string& target,
                      const std::vector<std::string>& names, Failures* failures) {
    std::vector<std::string> wanted = names;
    // The comparison goes position by position, so the wanted names must be in the order of the
    // directory listings; a name given twice would fail as well.
    std::sort(wanted.begin(), wanted.end());
    std::vector<std::string> dos = listHostDir(runs.dosC + "/" + target);
    std::vector<std::string> host = listHostDir(runs.hostC + "/" + target);
    if (dos != wanted) {
        failures->push_back("the DOS run's " + target + " holds: " + joined(dos));
    }
    if (host != wanted) {
        failures->push_back("the host run's " + target + " holds: " + joined(host));
    }
}

void checkTrees(const CaseRuns& runs, const std::vector<std::string>& ignored, Failures* failures) {
    std::vector<std::string> dos = treeWithout(runs.dosC, ignored);
    std::vector<std::string> host = treeWithout(runs.hostC, ignored);
    if (dos != host) {
        failures->push_back("the trees differ; DOS: " + joined(dos) + "\nhost: " + joined(host));
        // The loop below takes each name to be on both drives, so differing trees end the check
        // here.
        return;
    }
    for (const std::string& name : dos) {
        // Names ending in a slash are directories and have no bytes to compare.
        if (name.back() != '/' &&
            readHostBytes(runs.dosC + "/" + name) != readHostBytes(runs.hostC + "/" + name)) {
            failures->push_back(name + " differs");
        }
    }
}

void checkAbsent(const CaseRuns& runs, const std::vector<std::string>& paths, Failures* failures) {
    for (const std::string& path : paths) {
        if (hostExists(runs.dosC + "/" + path)) {
            failures->push_back(path + " exists on DOS");
        }
        if (hostExists(runs.hostC + "/" + path)) {
            failures->push_back(path + " exists on the host");
        }
    }
}

void checkFailedFile(const CaseRuns& runs, const std::string& name, const std::string& reason,
                     Failures* failures) {
    std::string screens = runs.dosD + "/SCREENS.BIN";
    size_t count = screenCount(screens);
    // The comparison of the last two screens below steps back 8,000 bytes from the end and needs
    // at least that many.
    if (count < 2) {
        failures->push_back("the DOS run wrote too few screens");
        return;
    }
    if (screenText(screens, count - 1).find(name + " [failed]") == std::string::npos) {
        failures->push_back("the last screen does not end the line of " + name + " with [failed]");
    }
    // A dropped key read first: the last two screens are the same.
    std::vector<uint8_t> bytes = readHostBytes(screens);
    // With three screens, bytes 4000 to 7999 are compared with 8000 to 11999. A key that had
    // closed the list would have changed the last screen.
    if (!std::equal(bytes.end() - 2 * SCREEN_BYTES, bytes.end() - SCREEN_BYTES,
                    bytes.end() - SCREEN_BYTES)) {
        failures->push_back("the dropped key took the list away");
    }
    if (countLines(runs.dosD + "/TRACE.TXT", "bell") != 1) {
        failures->push_back("DOS rang no bell, or more");
    }
    if (countLines(runs.hostOut, "bell") != 1) {
        failures->push_back("the host rang no bell, or more");
    }
    if (readHostFile(runs.hostOut).find("dosinst: " + name + ": " + reason) == std::string::npos) {
        failures->push_back("the host did not say '" + name + ": " + reason + "'");
    }
}
