// Safe inputs, outputs and temporary files for the commands (see safe_file.h).
#include "pack/host_io/safe_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <unistd.h>

#include "pack/host_io/pack_io.h"

namespace {

// Reads inputs and writes outputs while keeping the two apart. claimOutput resolves the output
// first and records the device and inode of an existing regular file; openInput refuses that
// identity and records every input it accepts, which the writing functions check again before they
// replace or write anything. New file contents go to a temporary file in the target's directory
// and are then renamed into place. Each temporary file holds a slot in a table shared with the
// signal handler, which removes the live ones before the program dies by the signal.
struct Identity {
    dev_t device;
    ino_t inode;
};

// Files claimed as outputs and files read as inputs, so that neither can become the other.
std::vector<Identity> claimedOutputs;
std::vector<Identity> readInputs;

// Device and inode are compared together, since an inode number is unique only within one file
// system. Two hard links to one file match although their names differ.
bool listed(const std::vector<Identity>& list, const struct stat& info) {
    for (const Identity& identity : list) {
        if (identity.device == info.st_dev && identity.inode == info.st_ino) {
            return true;
        }
    }
    return false;
}

std::string reason(int error) {
    return std::strerror(error);
}

const char* kindOf(mode_t mode) {
    return S_ISDIR(mode)    ? "a directory"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
           : S_ISLNK(mode)  ? "a symbolic link"
                            : "not a regular file";
}

// ---- Temporary files and the signals that must not leave them behind.
//
// The handler may run on any thread at any moment, so a slot is published by its state alone:
// the name is written first, then the state set; the handler only reads both.

enum : int {
    SLOT_FREE = 0,
    SLOT_RESERVED = 1,   // being filled in or emptied; the handler leaves it
    SLOT_LIVE = 2,       // the handler removes the file
};

// The handler's data sits in fixed storage, because a handler must not allocate or lock. The
// directory and name change only while the slot is RESERVED.
struct TemporarySlot {
    std::atomic<int> state{SLOT_FREE};
    int directory = AT_FDCWD;
    char name[PATH_MAX] = {};
};

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
TemporarySlot temporaries[4];
std::atomic<bool> handlersInstalled{false};

// Reserved slots are skipped, as their name may be half copied. The calls here are
// async-signal-safe ones; anything that allocates could hang if the signal arrived in the middle
// of malloc.
void removeTemporariesAndDie(int signal) {
    for (TemporarySlot& slot : temporaries) {
        if (slot.state.load() == SLOT_LIVE) {
            unlinkat(slot.directory, slot.name, 0);
        }
    }
    // Ending by the signal itself lets the parent see why (a shell reports 128 + N). It stays
    // blocked until the handler returns, and is delivered then.
    struct sigaction plain{};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

void installHandlers() {
    if (handlersInstalled.exchange(true)) {
        return;
    }
    for (int signal : CLEANUP_SIGNALS) {
        struct sigaction current{};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN) {
            continue;   // as under nohup: whoever started us wants it ignored
        }
        struct sigaction handler{};
        handler.sa_handler = removeTemporariesAndDie;
        sigemptyset(&handler.sa_mask);
        // Blocking all three while the handler runs keeps a second one, say SIGTERM after SIGINT,
        // from interrupting the removal on the same thread.
        for (int other : CLEANUP_SIGNALS) {
            sigaddset(&handler.sa_mask, other);
        }
        sigaction(signal, &handler, nullptr);
    }
}

// The handlers are installed before a slot is handed out, so even the first temporary file is
// covered. The compare-exchange gives a free slot to one caller, who owns it until releaseSlot.
TemporarySlot* reserveSlot() {
    installHandlers();
    for (TemporarySlot& slot : temporaries) {
        int expected = SLOT_FREE;
        if (slot.state.compare_exchange_strong(expected, SLOT_RESERVED)) {
            return &slot;
        }
    }
    std::abort();   // more temporary files at once than any command makes
}

// Belongs after the file has been renamed or unlinked, or when none was created, because the
// handler ignores the slot from here on.
void releaseSlot(TemporarySlot* slot) {
    slot->state.store(SLOT_FREE);
}

// Creates a new file "base.XXXXXX" (random letters) in the directory, registered for removal
// by the signals before it exists. The descriptor, or -1 with errno.
int createTemporary(int directory, const std::string& base, TemporarySlot* slot) {
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::random_device device;
    std::string name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = base + ".";
        for (int i = 0; i < 6; ++i) {
            // sizeof counts the terminating null, so the remainder picks one of 62 characters; a
            // base of out.bin gives a name such as out.bin.aB3xY7.
            name += LETTERS[device() % (sizeof LETTERS - 1)];
        }
        if (name.size() >= sizeof slot->name) {
            errno = ENAMETOOLONG;
            return -1;
        }
        slot->state.store(SLOT_RESERVED);
        slot->directory = directory;
        std::memcpy(slot->name, name.c_str(), name.size() + 1);
        slot->state.store(SLOT_LIVE);
        // O_EXCL fails if the name exists, even as a symbolic link, so an opened file is a new
        // one. Mode 0600 keeps it private until the caller sets the final mode.
        int fd = openat(directory, slot->name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        if (fd >= 0) {
            return fd;
        }
        slot->state.store(SLOT_RESERVED);   // the name is not ours: never remove it
        // Only a name collision is worth another try with new letters; other errors go straight to
        // the caller in errno.
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// The umask can be read only by setting it, so it is set to 0 and put back. It is applied here
// because fchmod ignores it: with 022, 0777 becomes 0755 and 0666 becomes 0644.
mode_t outputMode(bool executable) {
    mode_t mask = umask(0);
    umask(mask);
    return (executable ? 0777 : 0666) & ~mask;
}

// Writes everything; false with errno set.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    // write may take fewer bytes than asked, so each pass continues from done. With size 0 nothing
    // is written and the result is true.
    while (done < size) {
        ssize_t wrote = write(fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            // A return of 0 sets no errno, so EIO is supplied for the caller's message.
            if (wrote == 0) {
                errno = EIO;
            }
            return false;
        }
        done += (size_t)wrote;
    }
    return true;
}

// ---- Inputs

int openInput(const std::string& path, uint64_t limit, const char* what, struct stat* info) {
    // The name is looked at before it is opened, so that a device is never opened at all (some
    // act on open, or never answer); the descriptor's own fstat below is what counts.
    struct stat named;
    // stat follows links, so a link to a regular file is accepted. If stat fails, open is left to
    // report the reason.
    if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        throw PackError(PACK_EXIT_DAMAGED,
                        path + ": " + kindOf(named.st_mode) + ", not a regular file");
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since the stat.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw PackError(PACK_EXIT_DAMAGED, path + ": cannot open: " + reason(errno));
    }
    if (fstat(fd, info) != 0) {
        // close may change errno, so the value is saved first.
        int error = errno;
        close(fd);
        throw PackError(PACK_EXIT_DAMAGED, path + ": cannot read: " + reason(error));
    }
    if (!S_ISREG(info->st_mode)) {
        close(fd);
        throw PackError(PACK_EXIT_DAMAGED,
                        path + ": " + kindOf(info->st_mode) + ", not a regular file");
    }
    if (listed(claimedOutputs, *info)) {
        close(fd);
        throw PackError(PACK_EXIT_USAGE, path + ": the input is the same file as the output");
    }
    if ((uint64_t)info->st_size > limit) {
        close(fd);
        throw PackError(PACK_EXIT_DAMAGED, path + ": " + std::to_string(info->st_size) +
                                               " bytes, larger than " + what + " can be (" +
                                               std::to_string(limit) + " bytes)");
    }
    // Recorded only after every check has passed, and not removed again, so that later writes can
    // be refused when they would hit this file.
    readInputs.push_back(Identity{info->st_dev, info->st_ino});
    return fd;
}

// Reads up to limit + 1 bytes, so that a file growing past the limit while it is read is seen.
void readPieces(int fd, const std::string& path, uint64_t limit, const char* what,
                const std::function<void(const uint8_t*, size_t)>& take) {
    uint8_t buffer[65536];
    uint64_t total = 0;
    for (;;) {
        // total is at most limit here. With a limit of 100 and 100 bytes read, room is 1: a read
        // of 0 is the normal end, while one more byte makes 101 and is refused.
        uint64_t room = limit - total + 1;
        ssize_t got = read(fd, buffer, room < sizeof buffer ? (size_t)room : sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            int error = errno;
            close(fd);
            throw PackError(PACK_EXIT_DAMAGED, path + ": cannot read: " + reason(error));
        }
        if (got == 0) {
            break;
        }
        total += (uint64_t)got;
        if (total > limit) {
            close(fd);
            throw PackError(PACK_EXIT_DAMAGED, path + ": grew while read, beyond what " + what +
                                                   " can be (" + std::to_string(limit) +
                                                   " bytes)");
        }
        // The next read reuses the buffer, so the receiver must copy what it wants to keep. Pieces
        // already handed over are not taken back if a later read fails.
        take(buffer, (size_t)got);
    }
    close(fd);
}

// ---- Outputs

bool descriptorPath(const std::string& path, int* descriptor) {
    // Our own descriptors in /proc, where the directory part has been resolved already:
    // /proc/PID/fd/N or /proc/PID/task/TID/fd/N.
    std::string own = "/proc/" + std::to_string(getpid()) + "/";
    if (path.compare(0, own.size(), own) != 0) {
        return false;
    }
    size_t fd = path.rfind("/fd/");
    if (fd == std::string::npos || fd + 4 == path.size()) {
        return false;
    }
    // For process 123, own is 10 characters long. In /proc/123/fd/1 the last /fd/ is at 9, so the
    // length is 0; in /proc/123/task/124/fd/1 it is at 18, which leaves the 9 characters
    // /task/124.
    std::string middle = path.substr(own.size() - 1, fd - own.size() + 1);   // "" or "/task/TID"
    if (!middle.empty() && middle.compare(0, 6, "/task/") != 0) {
        return false;
    }
    std::string number = path.substr(fd + 4);
    // Nine digits at most keep the value within an int for atoi.
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) {
        return false;
    }
    *descriptor = std::atoi(number.c_str());
    return true;
}

// Callers do not return after calling this, as resolvedDirectory shows with a null real, so it
// must always throw.
[[noreturn]] void refuseOutput(const std::string& name, const std::string& why) {
    throw PackError(PACK_EXIT_DAMAGED, name + ": cannot write: " + why);
}

// The directory part resolved to an absolute path, the last part kept: "dir/name".
std::string resolvedDirectory(const std::string& name, const std::string& path) {
    // out.bin splits into . and out.bin, /out.bin into / and out.bin, and a/b/out.bin into a/b and
    // out.bin.
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? std::string(".")
                            : slash == 0               ? std::string("/")
                                                       : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A trailing slash leaves an empty base, which like . and .. can only name a directory.
    if (base.empty() || base == "." || base == "..") {
        refuseOutput(name, "a directory");
    }
    // Only the directory is resolved, so the last part may be missing or a link. realpath
    // allocates the result when given no buffer, hence the free below.
    char* real = realpath(directory.c_str(), nullptr);
    if (real == nullptr) {
        refuseOutput(name, reason(errno));
    }
    std::string resolved = real;
    std::free(real);
    // For the root the lone slash is dropped, so that /out.bin does not become //out.bin.
    return (resolved == "/" ? "" : resolved) + "/" + base;
}

OutputTarget resolveOutput(const std::string& name) {
    OutputTarget target;
    target.name = name;
    // "-" is standard output, as for every tool that takes -o; a file of that name is "./-".
    if (name == "-") {
        target.name = "standard output";
        target.kind = OUTPUT_DESCRIPTOR;
        target.descriptor = STDOUT_FILENO;
        return target;
    }
    std::string path = name;
    for (int hops = 0;; ++hops) {
        // Up to 40 links are followed; a circle of links ends here instead of running on.
        if (hops > 40) {
            refuseOutput(name, reason(ELOOP));
        }
        path = resolvedDirectory(name, path);
        // Tested before lstat, because the entries of /proc/PID/fd are links themselves and
        // following one would lose the open descriptor. On Linux /dev/stdout leads to
        // /proc/self/fd/1, whose directory realpath turns into /proc/PID/fd.
        if (descriptorPath(path, &target.descriptor)) {
            struct stat info;
            if (fstat(target.descriptor, &info) != 0) {
                refuseOutput(name, reason(errno));
            }
            target.kind = OUTPUT_DESCRIPTOR;
            return target;
        }
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                refuseOutput(name, reason(errno));
            }
            target.kind = OUTPUT_FILE;   // a new file, or what a dangling link names
            target.path = path;
            return target;
        }
        if (S_ISLNK(info.st_mode)) {
            std::vector<char> link((size_t)PATH_MAX);
            ssize_t length = readlink(path.c_str(), link.data(), link.size());
            // readlink does not report truncation, so a completely filled buffer counts as too
            // long.
            if (length < 0 || (size_t)length >= link.size()) {
                refuseOutput(name, reason(length < 0 ? errno : ENAMETOOLONG));
            }
            std::string text(link.data(), (size_t)length);
            // A relative link counts from the directory that holds it: /a/b/out pointing to c.bin
            // becomes /a/b/c.bin. The next pass resolves any .. in the directory part.
            path = text[0] == '/' ? text : path.substr(0, path.rfind('/') + 1) + text;
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            target.kind = OUTPUT_FILE;
            target.path = path;
            return target;
        }
        if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
            target.kind = OUTPUT_STREAM;
            target.path = path;
            return target;
        }
        refuseOutput(name, std::string(kindOf(info.st_mode)) +
                               ", and an output is a regular file, a device or a FIFO");
    }
}

// The identity of what the target names now, if anything.
bool targetIdentity(const OutputTarget& target, struct stat* info) {
    if (target.kind == OUTPUT_DESCRIPTOR) {
        return fstat(target.descriptor, info) == 0;
    }
    return stat(target.path.c_str(), info) == 0;
}

void commitStream(const OutputTarget& target, const std::vector<uint8_t>& bytes) {
    // Writing through a duplicate lets the close below report errors while the process's own
    // descriptor stays open. Both share one file offset.
    int fd = target.kind == OUTPUT_DESCRIPTOR
                 ? fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0)
                 // A FIFO waits here for its reader, as any writer of a FIFO does.
                 : open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refuseOutput(target.name, reason(errno));
    }
    struct stat info;
    // Something else may have taken a stream's name since claimOutput. The open above neither
    // creates nor truncates, so a regular file found here is still unchanged.
    if (fstat(fd, &info) != 0 || (target.kind == OUTPUT_STREAM && !S_ISCHR(info.st_mode) &&
                                  !S_ISFIFO(info.st_mode))) {
        close(fd);
        refuseOutput(target.name, "no longer a device or FIFO");
    }
    // Catches, for example, standard output redirected into a file that was read as an input.
    if (listed(readInputs, info)) {
        close(fd);
        throw PackError(PACK_EXIT_USAGE, target.name + ": the output is the same file as an input");
    }
    bool ok = writeAll(fd, bytes.data(), bytes.size());
    int error = ok ? 0 : errno;
    // On Linux the descriptor is closed even when close reports EINTR, so that is no failure.
    // Other errors count, as some file systems report a failed write only at close.
    if (close(fd) != 0 && ok && errno != EINTR) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        refuseOutput(target.name, reason(error));
    }
}

// The order matters: temporary file, mode and contents, close, a look at the name, then the
// rename. Until the rename the former file is untouched; after a failure the later steps are
// skipped but the temporary file, slot and directory handle are still given up.
void commitFile(const OutputTarget& target, const std::vector<uint8_t>& bytes, bool executable) {
    size_t slash = target.path.rfind('/');
    // For /out.bin the slash is at 0, and keeping one character gives / instead of an empty name.
    std::string directory = target.path.substr(0, slash == 0 ? 1 : slash);
    std::string base = target.path.substr(slash + 1);
    // The steps below name files relative to this handle, so the temporary file and the rename
    // stay in one directory even if its path changes meanwhile.
    int dirfd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        refuseOutput(target.name, reason(errno));
    }
    TemporarySlot* slot = reserveSlot();
    int fd = createTemporary(dirfd, base, slot);
    bool ok = fd >= 0;
    int error = ok ? 0 : errno;
    if (ok && (fchmod(fd, outputMode(executable)) != 0 || !writeAll(fd, bytes.data(), bytes.size()))) {
        ok = false;
        error = errno;
    }
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // What the name holds now must still be a file to replace, and not an input.
    struct stat now;
    if (ok && fstatat(dirfd, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(now.st_mode)) {
            ok = false;
            error = EEXIST;
        } else if (listed(readInputs, now)) {
            ok = false;
            error = EBUSY;
        }
    }
    // A rename within one directory switches the name in one step, so other programs see either
    // the former file or the complete new one.
    if (ok && renameat(dirfd, slot->name, dirfd, base.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok && fd >= 0) {
        unlinkat(dirfd, slot->name, 0);
    }
    // Released before dirfd is closed, because the handler unlinks through that descriptor while
    // the slot is live. After a successful rename the temporary name is gone, so a signal just
    // before this finds nothing to remove.
    releaseSlot(slot);
    close(dirfd);
    if (!ok) {
        if (error == EBUSY) {
            throw PackError(PACK_EXIT_USAGE, target.name + ": the output is the same file as an input");
        }
        refuseOutput(target.name, error == EEXIST ? "something else than a file took its name"
                                                  : reason(error));
    }
}

}  // namespace

// Opening runs all the checks and also records the file as an input, so a later output cannot
// replace it.
void checkInputFile(const std::string& path, uint64_t limit, const char* what) {
    struct stat info;
    close(openInput(path, limit, what, &info));
}

std::vector<uint8_t> readInputFile(const std::string& path, uint64_t limit, const char* what,
                                   struct stat* info) {
    struct stat own;
    struct stat* used = info ? info : &own;
    int fd = openInput(path, limit, what, used);
    std::vector<uint8_t> bytes;
    // The size is only a starting capacity; readPieces decides how many bytes there really are.
    bytes.reserve((size_t)used->st_size);
    readPieces(fd, path, limit, what,
               [&](const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); });
    return bytes;
}

// take gets pieces of at most 65,536 bytes in file order and is not called for an empty file.
void readInputPieces(const std::string& path, uint64_t limit, const char* what,
                     const std::function<void(const uint8_t*, size_t)>& take, struct stat* info) {
    struct stat own;
    int fd = openInput(path, limit, what, info ? info : &own);
    readPieces(fd, path, limit, what, take);
}

// Has to run before the inputs are opened, or openInput has no claimed identity to compare with. A
// file that does not exist yet has no identity, so nothing is recorded for it.
OutputTarget claimOutput(const std::string& name, const std::vector<std::string>& inputs) {
    OutputTarget target = resolveOutput(name);
    struct stat output;
    if (targetIdentity(target, &output)) {
        for (const std::string& input : inputs) {
            struct stat info;
            // Empty names and inputs that stat cannot find are passed over here; this loop only
            // looks for a match.
            if (!input.empty() && stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                info.st_dev == output.st_dev && info.st_ino == output.st_ino) {
                throw PackError(PACK_EXIT_USAGE, name + ": the output is the same file as the "
                                                     "input " + input);
            }
        }
        if (S_ISREG(output.st_mode)) {
            claimedOutputs.push_back(Identity{output.st_dev, output.st_ino});
        }
    }
    return target;
}

// executable matters only for OUTPUT_FILE; a stream or descriptor keeps the mode it has.
void commitOutput(const OutputTarget& target, const std::vector<uint8_t>& bytes, bool executable) {
    if (target.kind == OUTPUT_FILE) {
        commitFile(target, bytes, executable);
    } else {
        commitStream(target, bytes);
    }
}

void flushStandardOutput() {
    // ferror also shows a write that failed earlier, when the flush itself has nothing left to do;
    // errno may be 0 then, so EIO takes its place.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        int error = errno ? errno : EIO;
        throw PackError(PACK_EXIT_DAMAGED, std::string("standard output: cannot write: ") +
                                               std::strerror(error));
    }
}

// Takes the same steps as commitFile, but returns failures through why instead of throwing, and
// leaves the directory handle open for the caller.
bool writeFileInDirectory(int directory, const std::string& name, const std::vector<uint8_t>& data,
                          time_t modified, bool executable, std::string* why) {
    TemporarySlot* slot = reserveSlot();
    int fd = createTemporary(directory, name, slot);
    if (fd < 0) {
        *why = reason(errno);
        releaseSlot(slot);
        return false;
    }
    bool ok = true;
    if (fchmod(fd, outputMode(executable)) != 0 || !writeAll(fd, data.data(), data.size())) {
        ok = false;
        *why = reason(errno);
    }
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = modified;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // Set after the last write, since writing would move the modification time on again.
    if (ok && futimens(fd, times) != 0) {
        ok = false;
        *why = "cannot set the date: " + reason(errno);
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        *why = reason(errno);
    }
    struct stat now;
    // AT_SYMLINK_NOFOLLOW looks at the name itself, so a link is noticed even when it points to
    // nothing. A missing name fails the call and goes on to the rename.
    if (ok && fstatat(directory, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(now.st_mode)) {
            ok = false;
            *why = "a symbolic link of that name is in the way";
        } else if (listed(readInputs, now)) {
            ok = false;
            *why = "that is the installer being read";
        }
    }
    if (ok && renameat(directory, slot->name, directory, name.c_str()) != 0) {
        ok = false;
        *why = reason(errno);
    }
    if (!ok) {
        unlinkat(directory, slot->name, 0);
    }
    releaseSlot(slot);
    return ok;
}

// ---- Scratch directories, removed by their owner while the cleanup signals are held back.

std::string makeScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") +
                          "/dosinst-pack-XXXXXX";
    // mkdtemp fills in the six X characters in place, so it needs a writable, null-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

// Blocks the signals for the calling thread and the threads it starts afterwards. Saving the
// former mask lets holds nest: an inner one restores a mask in which the signals are still
// blocked.
SignalHold::SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : CLEANUP_SIGNALS) {
        sigaddset(&held, signal);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previous);
}

// A pending signal can end the program inside this call, so the scratch directory has to be
// removed before the hold is destroyed.
SignalHold::~SignalHold() {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
