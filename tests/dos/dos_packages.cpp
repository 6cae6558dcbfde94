// The DOS cases' packages: the files, their dates, dosinst-pack's builds and two archives changed
// after the build (names that are not 8.3, data broken inside a file).
#include "dos_packages.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "dos_machines.h"
#include "host_files.h"

namespace {

struct SourceFile {
    const char* name;
    const char* date;   // UTC; DOS keeps even seconds
};

const SourceFile FILES[] = {
    {"MANUAL.TXT", "1994-03-15 10:20:30"}, {"DATA.BIN", "2001-12-31 23:59:58"},
    {"CHUNK.DAT", "1980-01-01 00:00:00"},  {"PROGRAM.BIN", "1999-09-09 09:09:08"},
    {"CODES.BIN", "2003-07-04 14:30:00"},
    {"ONE.TXT", "2010-06-01 12:00:00"},    {"PART1.TXT", "2020-01-11 01:11:22"},
    {"PART2.TXT", "2020-02-12 02:12:24"},  {"PART3.TXT", "2020-03-13 03:13:26"},
    {"PART4.TXT", "2020-04-14 04:14:28"},  {"PART5.TXT", "2020-05-15 05:15:30"},
    {"PART6.TXT", "2020-06-16 06:16:32"},  {"PART7.TXT", "2020-07-17 07:17:34"},
    {"PART8.TXT", "2020-08-18 08:18:36"},  {"CONFIG.EXE", "2010-06-01 12:00:00"},
};

// A wording that works the console: a section that scrolls the window, a line longer than the
// window, the control bytes BS, CR and BEL, a highlight carried over a line end, the escapes.
std::string messagesText() {
    std::string text = "[welcome]\n%!Welcome, in seventeen lines and more\n";
    for (int n = 2; n <= 16; ++n) {
        text += "line " + std::to_string(n) + " of the welcome text\n";
    }
    text += "A line of sixty-two characters, longer than the dialog window.\n"
            "Back\\{08}\\{08}space, carriage\\{0D}return and a bell\\{07}.\n"
            "%!A highlight over a lone % at the end %\n"
            "goes on here. Needs %k KB, %f KB free, version %v, 100%% sure.\n"
            "[dir]\nWhere to? %d\n";
    return text;
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = (uint8_t)(state >> 16);
    }
    return bytes;
}

// Bytes whose codes take every path of the DOS decoder's group loops, at every place of a group of
// 8 of every width: literals, strings of 2 to 4, 5 to 8 and more bytes, and codes that name the
// entry they define (runs of one byte): random bytes, copies of recent stretches and runs. Of the
// 40,000 bytes of seed 3, each of the first two chunks has over 3,840 codes (4,003 and 4,014),
// so the dictionary fills up and starts again, and the last chunk ends on its 1,919th code, inside
// a group of the 11-bit codes.
std::vector<uint8_t> codePathBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes;
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    while (bytes.size() < count) {
        uint32_t pick = next() % 8;
        if (pick < 4 || bytes.size() < 64) {
            bytes.push_back((uint8_t)next());
        } else if (pick < 7) {
            size_t length = 2 + next() % 24;
            size_t from = bytes.size() - 1 - next() % std::min<size_t>(bytes.size() - 1, 2000);
            for (size_t i = 0; i < length; ++i) {
                bytes.push_back(bytes[from + i]);
            }
        } else {
            uint8_t repeated = (uint8_t)next();
            bytes.insert(bytes.end(), 3 + next() % 70, repeated);
        }
    }
    bytes.resize(count);
    return bytes;
}

bool setDate(const std::string& path, const char* date) {
    struct tm fields {};
    if (strptime(date, "%Y-%m-%d %H:%M:%S", &fields) == nullptr) {
        return false;
    }
    time_t when = timegm(&fields);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Removed with the program's statics.
struct Sources {
    std::string root;
    std::string failure;
    ~Sources() {
        removeTree(root);
    }
};

void makeSources(Sources& s) {
    s.root = makeTempDir("dos-packages");
    if (s.root.empty()) {
        s.failure = "no temporary folder";
        return;
    }
    std::string v2 = s.root + "/v2/";
    std::string manual;
    for (int n = 1; manual.size() < 100000; ++n) {
        manual += std::to_string(n) + " dosinst test line\n";
    }
    writeHostFile(v2 + "MANUAL.TXT", manual.substr(0, 100000));
    writeHostBytes(v2 + "DATA.BIN", randomBytes(30000, 1));
    writeHostFile(v2 + "CHUNK.DAT", std::string(16385, 'A'));
    std::vector<uint8_t> program = readHostBytes(hostBinDir() + "/dosinst");
    program.resize(std::min<size_t>(program.size(), 80000));
    writeHostBytes(v2 + "PROGRAM.BIN", program);
    writeHostBytes(v2 + "CODES.BIN", codePathBytes(40000, 3));
    writeHostFile(v2 + "ONE.TXT", "x");
    for (int n = 1; n <= 8; ++n) {
        writeHostFile(v2 + "PART" + std::to_string(n) + ".TXT",
                      "part " + std::to_string(n) + "\r\n");
    }
    std::error_code error;
    std::filesystem::copy_file(dosBuildDir() + "/CONFIG.EXE", v2 + "CONFIG.EXE", error);
    if (error || program.size() < 80000) {
        s.failure = "CONFIG.EXE or dosinst is missing; build first";
    }
    for (const SourceFile& file : FILES) {
        if (!setDate(v2 + file.name, file.date)) {
            s.failure = std::string("cannot date ") + file.name;
        }
    }
    // The earlier version that the update accepts.
    writeHostFile(s.root + "/v1/MANUAL.TXT", "old manual\r\n");
    writeHostBytes(s.root + "/v1/DATA.BIN", randomBytes(5000, 2));
    writeHostFile(s.root + "/messages.txt", messagesText());
}

const Sources& sources() {
    static Sources made;
    static bool ready = (makeSources(made), true);
    (void)ready;
    return made;
}

std::string build(const std::string& output, std::vector<std::string> options) {
    const Sources& s = sources();
    std::vector<std::string> argv = {hostBinDir() + "/dosinst-pack", "build", "-o", output,
                                     "--default-dir", "C:\\GAME"};
    argv.insert(argv.end(), options.begin(), options.end());
    for (const SourceFile& file : FILES) {
        argv.push_back(file.name);
    }
    std::string log = output + ".log";
    if (runProgram(argv, log, {}, {}, s.root + "/v2") != 0) {
        return "dosinst-pack build failed: " + readHostFile(log);
    }
    return "";
}

// A name field of the archive (13 bytes, zero-padded) replaced by another, where it is alone.
bool replaceName(std::vector<uint8_t>& data, const std::string& from, const std::string& to) {
    std::vector<uint8_t> old(13, 0);
    std::vector<uint8_t> now(13, 0);
    std::copy(from.begin(), from.end(), old.begin());
    std::copy(to.begin(), to.end(), now.begin());
    auto at = std::search(data.begin(), data.end(), old.begin(), old.end());
    if (at == data.end() || std::search(at + 1, data.end(), old.begin(), old.end()) != data.end()) {
        return false;
    }
    std::copy(now.begin(), now.end(), at);
    return true;
}

std::string derive(const std::string& name, const std::string& full, const std::string& output) {
    std::vector<uint8_t> data = readHostBytes(full);
    if (name == "NAMES") {
        // Names that are not 8.3 as they stand, as an archive may carry them (the packer takes
        // only 8.3 names): CHUNK.DATA is cut to the name of a file written before it.
        const char* const pairs[][2] = {
            {"PART1.TXT", "part1.text"}, {"PART2.TXT", "PARTNUMBR2.T"}, {"PART3.TXT", "P 3.TXT"},
            {"PART4.TXT", "PART4."},     {"PART5.TXT", ".PART5"},       {"PART6.TXT", "PART6.T X"},
            {"PART7.TXT", "CHUNK.DATA"},
        };
        for (const auto& pair : pairs) {
            if (!replaceName(data, pair[0], pair[1])) {
                return std::string("FULL.EXE does not hold ") + pair[0] + " once";
            }
        }
    } else if (name.rfind("FLIP", 0) == 0) {
        // One bit flipped: in the first, a middle or the last byte of MANUAL.TXT's compressed
        // data (bit 0 of a stream's last byte always belongs to its last code), in the stored
        // DATA.BIN, or in the checksum block's last entry, just before its footer.
        auto recordOf = [&](const std::string& file) {
            auto at = std::search(data.begin(), data.end(), file.begin(), file.end() + 1);
            return at == data.end() ? 0 : (size_t)(at - data.begin()) - 4;
        };
        size_t manual = recordOf("MANUAL.TXT");
        size_t dataBin = recordOf("DATA.BIN");
        std::string magic = "CHECKSUM";
        auto footer = std::search(data.begin(), data.end(), magic.begin(), magic.end());
        if (manual == 0 || dataBin <= manual || footer == data.end()) {
            return "FULL.EXE does not hold MANUAL.TXT, DATA.BIN and its checksum block";
        }
        size_t at = name == "FLIPFIRST"    ? manual + 22
                    : name == "FLIPMIDDLE" ? (manual + 22 + dataBin) / 2
                    : name == "FLIPLAST"   ? dataBin - 1
                    : name == "FLIPSTORED" ? dataBin + 22 + 15000
                                           : (size_t)(footer - data.begin()) - 10;
        data[at] ^= name == "FLIPMIDDLE" ? 0x10 : 0x01;
    } else {
        // The first file's compressed data broken a few chunks in: the decoder stops inside
        // MANUAL.TXT after part of it was written.
        std::string marker = "MANUAL.TXT";
        auto at = std::search(data.begin(), data.end(), marker.begin(), marker.end() + 1);
        size_t offset = (size_t)(at - data.begin()) - 4 + 22 + 12000;
        if (at == data.end() || offset + 64 > data.size()) {
            return "FULL.EXE does not hold MANUAL.TXT";
        }
        std::fill(data.begin() + (long)offset, data.begin() + (long)offset + 64, 0xFF);
    }
    writeHostBytes(output, data);
    return "";
}

const int MESSAGE_TEXT_LIMIT = 32767;
const int LARGEST_ACCEPTED = 2977;

// The size dosinst-pack list reports for the message text; -1 when it reports none.
long messageTextSize(const std::string& installer) {
    std::string log = installer + ".list";
    if (runProgram({hostBinDir() + "/dosinst-pack", "list", installer}, log) != 0) {
        return -1;
    }
    std::string text = readHostFile(log);
    size_t at = text.find("message text: ");
    return at == std::string::npos ? -1 : strtol(text.c_str() + at + 14, nullptr, 10);
}

// The built-in wording of an update package with a welcome text long enough that the whole
// message text reaches its limit: built once to measure, then with the padding that is missing.
std::string buildLargest(const std::string& output) {
    const Sources& s = sources();
    std::string accept = "V1=" + acceptedFolder(LARGEST_ACCEPTED);
    std::string failure = build(output, {"--accept", accept});
    std::string wording = s.root + "/largest.txt";
    if (failure.empty() && runProgram({hostBinDir() + "/dosinst-pack", "messages", output},
                                      wording) != 0) {
        failure = "dosinst-pack messages failed: " + readHostFile(wording);
    }
    if (!failure.empty()) {
        return failure;
    }
    std::string builtIn = readHostFile(wording);
    std::string lines;
    for (int line = 1; lines.size() < 30000; ++line) {
        lines += " Line " + std::to_string(line) + " of a welcome text as long as it may be.\n";
    }
    // The last line of the padding grows by what the first build's text lacks.
    long last = 1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        writeHostFile(wording, "[welcome]\n" + lines + std::string((size_t)last, '.') + "\n" +
                                   builtIn.substr(builtIn.find('\n') + 1));
        failure = build(output, {"--accept", accept, "--messages", wording});
        long size = failure.empty() ? messageTextSize(output) : -1;
        if (size == MESSAGE_TEXT_LIMIT) {
            return "";
        }
        last += MESSAGE_TEXT_LIMIT - size;
        if (size < 0 || last < 1) {
            return failure.empty() ? "the message text measures " + std::to_string(size) : failure;
        }
    }
    return "the message text does not reach " + std::to_string(MESSAGE_TEXT_LIMIT) + " bytes";
}

}  // namespace

std::string acceptedFolder(int count) {
    std::string folder = sources().root + "/accepted" + std::to_string(count);
    if (!hostExists(folder)) {
        for (int n = 1; n <= count; ++n) {
            char name[16];
            snprintf(name, sizeof name, "F%04d.DAT", n);
            writeHostFile(folder + "/" + name, "earlier file " + std::to_string(n) + "\r\n");
        }
    }
    return folder;
}

std::string packageSource(const std::string& name) {
    return sources().root + "/v2/" + name;
}

std::string earlierSource(const std::string& name) {
    return sources().root + "/v1/" + name;
}

std::string packageInstaller(const std::string& name, std::string* failure) {
    static std::map<std::string, std::string> built;
    const Sources& s = sources();
    if (!s.failure.empty()) {
        *failure = s.failure;
        return "";
    }
    if (built.count(name) != 0) {
        return built[name];
    }
    std::string output = s.root + "/" + name + ".EXE";
    if (name == "NAMES" || name == "BROKEN" || name.rfind("FLIP", 0) == 0) {
        std::string full = packageInstaller("FULL", failure);
        *failure = full.empty() ? *failure : derive(name, full, output);
    } else if (name == "LARGEST") {
        *failure = buildLargest(output);
    } else if (name == "UPDATE1100") {
        *failure = build(output, {"--accept", "V1=" + acceptedFolder(1100)});
    } else if (name == "UPDATE") {
        *failure = build(output, {"--accept", "V1=" + s.root + "/v1"});
    } else if (name == "MESSAGES") {
        *failure = build(output, {"--messages", s.root + "/messages.txt", "--required-kb", "1234"});
    } else if (name == "NOSUMS") {
        *failure = build(output, {"--no-checksums"});
    } else if (name == "NOSPACE") {
        *failure = build(output, {"--required-kb", "5000"});
    } else {
        *failure = build(output, {});
    }
    if (!failure->empty()) {
        return "";
    }
    built[name] = output;
    return output;
}
