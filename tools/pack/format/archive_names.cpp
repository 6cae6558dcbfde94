// DOS 8.3 names and their refusals.
#include "pack/format/archive_names.h"

#include <cstring>

#include "archive/file_record.h"
#include "common/cp437.h"
#include "common/utf8.h"
#include "common/shown_text.h"
#include "target_dir/plain_file_name.h"

namespace {

// Expects a byte already folded to upper case: lower-case ASCII letters are refused here, so both
// callers fold first. The dot is refused too, which is what catches a second dot in a name.
bool allowedInDosName(uint8_t c) {
    if (c >= 0x80) {
        return true;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // NUL is tested first because strchr would find it as the terminator of the list.
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Compares the part before the dot only, so NUL.TXT is refused as well as NUL, while COM10 passes.
bool isDeviceName(const std::string& base) {
    static const char* const DEVICES[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                          "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    for (const char* device : DEVICES) {
        if (base == device) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool dosNameFromHost(const std::string& hostName, std::string* dosName, std::string* why) {
    std::string name;
    for (size_t pos = 0; pos < hostName.size();) {
        uint32_t codePoint;
        size_t length = decodeUtf8(hostName, pos, &codePoint);
        if (length == 0) {
            *why = "not UTF-8";
            return false;
        }
        int byte = cp437FromUnicode(codePoint);
        if (byte < 0) {
            *why = "the character " + describeCharacter(codePoint) +
                   ", which has no code in code page 437";
            return false;
        }
        // Only ASCII letters are folded; characters from 0x80 up keep their case.
        if (byte >= 'a' && byte <= 'z') {
            byte -= 'a' - 'A';
        }
        name.push_back((char)byte);
        pos += length;
    }
    // Splits at the first dot. A.B.C gives the extension B.C, which passes the length test but
    // fails the character test below because of its dot.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || (dot != std::string::npos && (ext.empty() || ext.size() > 3))) {
        *why = "not a DOS 8.3 name (1 to 8 characters, then optionally a dot and 1 to 3)";
        return false;
    }
    for (char c : base + ext) {
        if (!allowedInDosName((uint8_t)c)) {
            *why = "the character " + describeCharacter(CP437_TO_UNICODE[(uint8_t)c]) +
                   ", which DOS does not allow in file names";
            return false;
        }
    }
    if (isDeviceName(base)) {
        *why = "the name of a DOS device";
        return false;
    }
    // The length handed over includes the terminating NUL.
    if (namesTempFile(name.c_str(), (uint16_t)(name.size() + 1))) {
        *why = "the extension $$$, which the installer keeps for its temporary files";
        return false;
    }
    *dosName = name;
    return true;
}

// Filters and cuts rather than refusing: "my notes.final.html" loses its blank and first dot, and
// gives MYNOTESF.HTM.
std::string suggestedDosName(const std::string& hostName) {
    std::string base, ext;
    size_t lastDot = hostName.rfind('.');
    for (size_t pos = 0; pos < hostName.size();) {
        uint32_t codePoint;
        size_t length = decodeUtf8(hostName, pos, &codePoint);
        if (length == 0) {
            return "";
        }
        // The last dot itself still counts towards the base, where the character test drops it; it
        // is put back when the name is assembled.
        bool inExt = lastDot != std::string::npos && pos > lastDot;
        int byte = cp437FromUnicode(codePoint);
        pos += length;
        if (byte >= 'a' && byte <= 'z') {
            byte -= 'a' - 'A';
        }
        if (byte < 0 || !allowedInDosName((uint8_t)byte)) {
            continue;
        }
        std::string& part = inExt ? ext : base;
        if (part.size() < (inExt ? 3u : 8u)) {
            part.push_back((char)byte);
        }
    }
    std::string name = cp437ToUtf8(ext.empty() ? base : base + "." + ext);
    std::string dosName, why;
    // Runs the result through the same rules as build, so that no suggestion is made that would
    // then be refused: con.txt reduces to a device name and yields an empty string.
    return dosNameFromHost(name, &dosName, &why) ? name : "";
}

const char* archiveNameFault(const char* field13) {
    // Bounded by the field size, so a length equal to FILE_NAME_SIZE means that no NUL was found.
    size_t length = strnlen(field13, FILE_NAME_SIZE);
    // DEL is refused as well, though the installer would take it: a host name should not carry
    // a byte the terminal does not show.
    if (isPlainDosFileName(field13, FILE_NAME_SIZE) &&
        std::memchr(field13, 0x7F, length) == nullptr) {
        return nullptr;
    }
    // Has to come before the strcmp calls below, which need a terminated string.
    if (length == FILE_NAME_SIZE) {
        return "file name without its terminating NUL";
    }
    if (length == 0) {
        return "empty file name";
    }
    if (std::strcmp(field13, ".") == 0 || std::strcmp(field13, "..") == 0) {
        return "file name is not a plain file name (a directory reference)";
    }
    return "file name is not a plain file name (separator, drive, control byte or a character "
           "DOS refuses)";
}

std::string hostNameOf(const std::string& dosName) {
    return cp437ToUtf8(dosName);
}
