// dosinst-pack build: an installer for the given files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>

#include "archive/lzw.h"
#include "archive/version_record.h"
#include "pack/archive_writer.h"
#include "pack/commands.h"
#include "pack/cp437.h"
#include "pack/default_messages.h"
#include "pack/dos_image.h"
#include "pack/dos_names.h"
#include "pack/dos_time.h"
#include "pack/message_source.h"
#include "pack/pack_crc32.h"
#include "pack/pack_io.h"
#include "pack/safe_file.h"

namespace {

// The largest file an archive can carry, known from its size alone. The archive lies in the MZ
// header area (1,048,560 bytes). A stored file takes its own size there; a compressed one at
// least 204 bytes per chunk of 16,384, since code n of a generation stands for at most n bytes,
// so 181 codes of 9 bits are the fewest that can make a chunk.
enum : uint64_t {
    BUILD_STORED_FILE_LIMIT = (uint64_t)MZ_MAX_HEADER_PARAGRAPHS * 16,
    // The division comes first, to count whole chunks: 1,048,560 / 204 = 5,140, times 16,384 is
    // 84,213,760 bytes. This is an upper bound for refusing hopeless input early; a file below it
    // can still be too large once compressed.
    BUILD_FILE_LIMIT = BUILD_STORED_FILE_LIMIT / 204 * LZW_CHUNK_SIZE,
    // A version record keeps an earlier file's length in 32 bits.
    BUILD_EARLIER_FILE_LIMIT = 0xFFFFFFFFull,
};

// Trailing slashes are ignored: for "a/b//" end is 2 and slash is 1, which gives "b". A path that
// is empty or all slashes gives an empty name.
std::string baseName(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return "";
    }
    size_t slash = path.rfind('/', end);
    return path.substr(slash == std::string::npos ? 0 : slash + 1,
                       slash == std::string::npos ? end + 1 : end - slash);
}

// UTF-8 text of the command line as code page 437 bytes; usage error naming what it is.
std::string cp437Argument(const std::string& text, const char* what) {
    // Each character becomes one byte, so callers can check a length in characters with size():
    // "é" is two bytes in UTF-8 and one here.
    std::string bytes;
    for (size_t pos = 0; pos < text.size();) {
        uint32_t codePoint;
        size_t length = decodeUtf8(text, pos, &codePoint);
        // Text that does not decode becomes -1, which the range test below refuses along with
        // control codes. The throw also keeps a length of 0 from stalling the loop.
        int byte = length == 0 ? -1 : cp437FromUnicode(codePoint);
        if (byte < 0x20 || byte == 0x7F || byte == 0xFF) {
            throw PackError(PACK_EXIT_USAGE, std::string(what) + " \"" + text +
                                                 "\" holds a character without a printable "
                                                 "code in code page 437");
        }
        bytes.push_back((char)byte);
        pos += length;
    }
    return bytes;
}

// The default text goes through the same parser as a user's file, and where makes an error in
// either read as source:line:column.
std::vector<uint8_t> messageText(const BuildOptions& options) {
    std::string source;
    std::string where = "default message text";
    if (options.messagesPath.empty()) {
        source = defaultMessageSource();
    } else {
        std::vector<uint8_t> bytes =
            readInputFile(options.messagesPath, PACK_LIMIT_MESSAGE_SOURCE, "a message source");
        source.assign(bytes.begin(), bytes.end());
        where = options.messagesPath;
    }
    std::vector<uint8_t> text;
    MessageSourceError error;
    if (!parseMessageSource(source, &text, &error)) {
        throw PackError(PACK_EXIT_DAMAGED, where + ":" + std::to_string(error.line) + ":" +
                                               std::to_string(error.column) + ": " + error.text);
    }
    return text;
}

// A time outside the DOS range is no error: the clamped stamp is used and the warning shows it.
DosStamp stampOf(const std::string& path, const struct stat& info) {
    int clamp;
    DosStamp stamp = dosStampFromTime(info.st_mtime, &clamp);
    if (clamp != DOS_STAMP_EXACT) {
        packWarning(path + ": modification time " +
                    (clamp == DOS_STAMP_TOO_EARLY ? "before 1980" : "after 2107") +
                    ", recorded as " + formatDosStamp(stamp));
    }
    return stamp;
}

// The name is checked before the contents are read, so a bad name fails without loading a large
// file.
PackFile readPackFile(const std::string& path, bool store) {
    PackFile file;
    std::string why;
    if (!dosNameFromHost(baseName(path), &file.dosName, &why)) {
        throw PackError(PACK_EXIT_USAGE, path + ": the file name is " + why);
    }
    struct stat info;
    // The read also fills info, which the time stamp below needs. The limit depends on store
    // because a stored file takes its full size in the archive.
    file.data = store ? readInputFile(path, BUILD_STORED_FILE_LIMIT, "a stored file of an archive", &info)
                      : readInputFile(path, BUILD_FILE_LIMIT, "a file of an archive", &info);
    if (file.data.empty()) {
        throw PackError(PACK_EXIT_DAMAGED, path + ": the file is empty, and an archive cannot "
                                                  "carry a file of length 0");
    }
    file.stamp = stampOf(path, info);
    return file;
}

// One version group: the label, then DIR's files in name order with length and CRC-32.
void addVersionGroup(const std::string& spec, std::vector<VersionRecord>* table) {
    // The first '=' splits, so a directory may contain one and a label cannot: "V1=a=b" is label
    // V1 and directory a=b. Neither part may be empty; directory.back() below relies on that.
    size_t equals = spec.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == spec.size()) {
        throw PackError(PACK_EXIT_USAGE, "--accept \"" + spec + "\" is not LABEL=DIR");
    }
    std::string label = cp437Argument(spec.substr(0, equals), "the label");
    std::string directory = spec.substr(equals + 1);
    // Measured after conversion, in code page bytes. It must stay ahead of the copy into the
    // record's name, which has no bound of its own.
    if (label.size() > 12) {
        throw PackError(PACK_EXIT_USAGE, "--accept: the label \"" + spec.substr(0, equals) +
                                             "\" is longer than 12 characters");
    }
    // The braces zero the record, so a shorter label is followed by zero bytes. The label goes in
    // ahead of its files, whose records keep isLabel at 0.
    VersionRecord labelRecord{};
    std::copy(label.begin(), label.end(), labelRecord.name);
    labelRecord.isLabel = 1;
    table->push_back(labelRecord);

    // The names are what the user chose, as FILE names are: the same mistakes give status 1.
    // Entries are taken in name order, so that the first problem named is always the same.
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        throw PackError(PACK_EXIT_DAMAGED, directory + ": cannot read the directory: " +
                                               std::strerror(errno));
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::string, std::string>> members;   // DOS name, host path
    for (const std::string& name : names) {
        std::string path = directory + (directory.back() == '/' ? "" : "/") + name;
        struct stat info;
        // Flag 0 follows symbolic links: a link to a regular file is taken, while a dangling one
        // fails here.
        if (fstatat(dirfd(listing), name.c_str(), &info, 0) != 0) {
            // Saved first, because closedir may change errno.
            int error = errno;
            closedir(listing);
            throw PackError(PACK_EXIT_DAMAGED, path + ": cannot read: " + std::strerror(error));
        }
        // Subdirectories and other special entries are passed over before their names are checked,
        // so a name DOS could not hold does no harm there.
        if (!S_ISREG(info.st_mode)) {
            continue;
        }
        std::string dosName, why;
        if (!dosNameFromHost(name, &dosName, &why)) {
            closedir(listing);
            throw PackError(PACK_EXIT_USAGE, path + ": the file name is " + why);
        }
        members.emplace_back(dosName, path);
    }
    closedir(listing);
    if (members.empty()) {
        throw PackError(PACK_EXIT_USAGE, directory + ": no files, and a version without "
                                                     "files is never found");
    }
    // Sorting again, now by DOS name, sets the order of the records and puts equal names side by
    // side, so comparing neighbours finds every duplicate.
    std::sort(members.begin(), members.end());
    for (size_t i = 1; i < members.size(); ++i) {
        if (members[i].first == members[i - 1].first) {
            throw PackError(PACK_EXIT_USAGE, directory + ": two files with the DOS name " +
                                                 members[i].first);
        }
    }
    for (const auto& [dosName, path] : members) {
        VersionRecord member{};
        uint64_t size = 0;
        uint32_t crc = 0;
        // The file is read in pieces and never held whole here; crc and size carry over from one
        // piece to the next. The limit keeps size within 32 bits, so the cast below loses nothing.
        readInputPieces(path, BUILD_EARLIER_FILE_LIMIT, "a file of an earlier version",
                        [&](const uint8_t* data, size_t length) {
                            crc = packCrc32Continue(crc, data, length);
                            size += length;
                        });
        member.size = (uint32_t)size;
        member.crc = crc;
        std::copy(dosName.begin(), dosName.end(), member.name);
        table->push_back(member);
    }
}

}  // namespace

// Claims the output, gathers everything into a PackInput, then turns that into an archive, the
// archive into a DOS image and, for a host installer, puts the runtime in front. Problems on the
// way throw PackError before the commit at the end.
int runBuild(const BuildOptions& options) {
    std::vector<std::string> inputs = options.files;
    inputs.push_back(options.messagesPath);
    if (options.host) {
        inputs.push_back(hostRuntimePath(options.runtimePath));
    }
    OutputTarget output = claimOutput(options.output, inputs);
    PackInput input;
    input.store = options.store;
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1 job; 64 threads
    // become 16. A count given by the user is not capped here.
    input.jobs = options.jobs ? options.jobs : std::min(16u, std::max(1u, std::thread::hardware_concurrency()));
    input.defaultDir = cp437Argument(options.defaultDir, "the default directory");
    if (input.defaultDir.size() > 79) {
        throw PackError(PACK_EXIT_USAGE, "the default directory is longer than 79 characters");
    }
    input.messageText = messageText(options);
    // Groups are appended in command line order, each label followed by its own files.
    for (const std::string& spec : options.accept) {
        addVersionGroup(spec, &input.versions);
    }
    uint64_t totalKb = 0;
    for (const std::string& path : options.files) {
        PackFile file = readPackFile(path, options.store);
        // DOS names are compared, not paths, so files of the same name from two directories
        // collide.
        for (const PackFile& earlier : input.files) {
            if (earlier.dosName == file.dosName) {
                throw PackError(PACK_EXIT_USAGE, path + ": a second file named " + file.dosName);
            }
        }
        // Each file is rounded up to whole KB by itself: 1 byte counts 1, 1,024 bytes 1 and 1,025
        // bytes 2, so two files of 1 byte need 2 KB. It must precede the move, which takes the
        // data out of file.
        totalKb += (file.data.size() + 1023) / 1024;
        input.files.push_back(std::move(file));
    }
    // A negative value means no size was given, and the sum is used instead; 0 counts as given.
    if (options.requiredKb >= 0) {
        input.requiredKb = (int16_t)options.requiredKb;
    } else if (totalKb > 32767) {
        packWarning("the files need " + std::to_string(totalKb) +
                    " KB; the header records at most 32767");
        // The largest value of the signed 16-bit field. The build goes on with it after the
        // warning.
        input.requiredKb = 32767;
    } else {
        input.requiredKb = (int16_t)totalKb;
    }

    std::vector<uint8_t> archive;
    std::vector<PackedFile> packed;
    std::string error;
    if (!writeArchive(input, &archive, &packed, &error)) {
        throw PackError(PACK_EXIT_DAMAGED, error);
    }
    std::vector<uint8_t> image;
    if (!buildDosImage(archive, dosStub(), &image, &error)) {
        throw PackError(PACK_EXIT_DAMAGED, error);
    }
    // The runtime has to come first, so that the file starts as an ELF program with the DOS image
    // behind it. After the swap, image is the complete output in both cases, and one commit serves
    // both.
    if (options.host) {
        std::vector<uint8_t> host = hostRuntimeImage(options.runtimePath);
        host.insert(host.end(), image.begin(), image.end());
        image.swap(host);
    }
    commitOutput(output, image, options.host);
    return PACK_EXIT_OK;
}
