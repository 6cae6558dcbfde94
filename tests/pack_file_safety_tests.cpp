// dosinst-pack never harms a file it does not own, never waits on an input that does not end and
// never leaves half a file: devices, FIFOs and links as outputs and inputs, an output that is an
// input, extraction onto a full or read-only file system, the signals that end it, the JSON
// listing of any damage, and names shown safely. The cases that touch devices run in a private
// mount namespace with its own tmpfs /dev, so the machine's /dev/null is never at stake.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "archive/byte_order.h"
#include "archive/install_header.h"
#include "pack/host_io/pack_io.h"
#include "pack_run.h"

namespace fs = std::filesystem;

namespace {

// Runs dosinst-pack as a child process in a fresh temporary directory and judges it by its exit
// status, its one error line and what is left on disk. The fixture PackFiles enters the private
// /dev once for the whole process and gives every test its own directory. Most tests call
// makeInstaller first, because the commands they run read INSTALL.EXE, setup or the three input
// files it leaves there. The Writer table lets two tests put the same output targets to every
// command that writes a file, with withOutput filling in the target.
std::string noise(size_t size) {
    std::string bytes;
    // A fixed start value gives the same bytes in every run. It must not be 0, since the xorshift
    // steps below turn 0 into 0 again.
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        bytes.push_back((char)x);
    }
    return bytes;
}

std::string runtimeProgram() {
    // The variable names the directory that holds the program, not the program itself.
    const char* bin = std::getenv("DOSINST_BIN");
    return std::string(bin ? bin : "build/bin") + "/dosinst";
}

// This library is loaded into the tool with LD_PRELOAD by the signal test, which tells it through
// environment variables which signal to raise and before which rename.
std::string preloadLibrary() {
    const char* tools = std::getenv("DOSINST_TEST_TOOLS");
    return std::string(tools ? tools : "build/tests") + "/libsignal_before_rename.so";
}

// The machine's own /dev stays out of reach: this process (and so every tool it starts) gets a
// mount namespace of its own with a tmpfs /dev holding only the nodes the cases use. As root the
// nodes are made; otherwise a user namespace binds the machine's nodes there, which are then mount
// points that no rename can replace, so a regression still shows as a failed command.
bool enterPrivateDev(std::string* why) {
    // Records which way the namespace was entered, as it decides below how the device nodes are
    // provided: a user namespace may not create device nodes, even for its own root.
    bool ownUser = false;
    // Without the privilege for a mount namespace alone, the call is tried again together with a
    // user namespace, in which the process has that privilege.
    if (unshare(CLONE_NEWNS) != 0) {
        // Both ids are read before the new user namespace is entered. Until the maps are written,
        // getuid and getgid there return the overflow id, which would be useless in the maps.
        uid_t uid = getuid();
        gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            *why = std::string("no mount namespace: ") + std::strerror(errno);
            return false;
        }
        // The kernel lets an unprivileged process write gid_map only after setgroups has been
        // denied, so this line has to come before the gid map.
        writeHostFile("/proc/self/setgroups", "deny");
        // The three numbers are the id inside, the id outside and how many ids to map. For user
        // 1000 the line reads "0 1000 1": that user appears as root in the namespace, and nobody
        // else is mapped.
        writeHostFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeHostFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        ownUser = true;
    }
    // Mounts can be shared between namespaces. Making the whole tree private keeps the mounts
    // below from spreading back to the machine, and MS_MOVE further down would be refused under a
    // shared parent mount.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = std::string("cannot make / private: ") + std::strerror(errno);
        return false;
    }
    struct Node {
        const char* name;
        unsigned major, minor;
    };
    // These are the major and minor numbers Linux gives the devices. The tests rely on them again
    // when nodeKind reports "device 1,3" for /dev/null.
    const Node nodes[] = {{"null", 1, 3}, {"zero", 1, 5}, {"full", 1, 7}, {"random", 1, 8},
                          {"urandom", 1, 9}};
    // The new /dev is built to one side, because the bind mounts below still need the machine's
    // nodes under /dev. It takes that place only once it is complete. The array must be writable,
    // as mkdtemp fills in the name.
    char staging[] = "/tmp/pack_dev_XXXXXX";
    if (mkdtemp(staging) == nullptr || mount("tmpfs", staging, "tmpfs", 0, "mode=755") != 0) {
        *why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return false;
    }
    for (const Node& node : nodes) {
        std::string path = std::string(staging) + "/" + node.name;
        if (!ownUser) {
            if (mknod(path.c_str(), S_IFCHR | 0666, makedev(node.major, node.minor)) != 0) {
                *why = std::string("mknod: ") + std::strerror(errno);
                return false;
            }
            continue;
        }
        // A bind mount needs an existing target, and for a device node a plain empty file will do.
        writeHostFile(path, "");
        if (mount((std::string("/dev/") + node.name).c_str(), path.c_str(), nullptr, MS_BIND,
                  nullptr) != 0) {
            *why = std::string("cannot bind a device: ") + std::strerror(errno);
            return false;
        }
    }
    // The links go through /proc/self, so they are resolved by whichever process opens them: in
    // the tool, /dev/stdout leads to /proc/self/fd/1, its own standard output and not that of the
    // test.
    for (const char* link : {"fd", "stdin", "stdout", "stderr"}) {
        std::string target = std::string("/proc/self/fd") +
                             (std::strcmp(link, "fd") == 0       ? ""
                              : std::strcmp(link, "stdin") == 0  ? "/0"
                              : std::strcmp(link, "stdout") == 0 ? "/1"
                                                                 : "/2");
        if (symlink(target.c_str(), (std::string(staging) + "/" + link).c_str()) != 0) {
            *why = std::string("symlink: ") + std::strerror(errno);
            return false;
        }
    }
    // Moving the mount puts the finished directory over the old /dev in one step, so there is no
    // moment with a half-filled one.
    if (mount(staging, "/dev", nullptr, MS_MOVE, nullptr) != 0) {
        *why = std::string("cannot mount the private /dev: ") + std::strerror(errno);
        return false;
    }
    rmdir(staging);   // the machine's empty directory, under the moved mount
    return true;
}

// Gives each test an empty directory under /tmp and the helpers to run the tool there. The mount
// namespace belongs to the process and not to a test, so its state is static and it stays in force
// until the process ends.
class PackFiles : public ::testing::Test {
protected:
    static bool privateDev;
    // Holds the reason the private /dev could not be set up, for the skip message; it stays empty
    // when the setup succeeded.
    static std::string noNamespace;
    fs::path dir;

    static void SetUpTestSuite() {
        // This has to run while the process has a single thread, since the kernel refuses a new
        // user namespace to a process with several. The FIFO test starts its reader thread only
        // later.
        privateDev = enterPrivateDev(&noNamespace);
    }

    void SetUp() override {
        char pattern[] = "/tmp/pack_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // A file system still mounted here would keep the directory from being removed, so it is
        // detached first, even if busy. In tests that mount nothing the call fails, and that is
        // ignored.
        umount2((dir / "mnt").c_str(), MNT_DETACH);
        // With an error code, remove_all reports a failure instead of throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void needPrivateDev() {
        if (!privateDev) {
            GTEST_SKIP() << noNamespace;
        }
    }

    // Runs dosinst-pack in dir. A run that has not ended after 20 s counts as hung and is killed.
    ToolRun pack(const std::vector<std::string>& args, RunOptions options = {}) {
        options.limitSeconds = 20;
        return runPack(dir.string(), args, options);
    }

    // An installer of three files, and the host installer made of it.
    void makeInstaller() {
        writeHostFile(dir / "a.txt", "the first file\n");
        // The three files differ in kind: a short text, 40000 bytes without a pattern and a run of
        // one letter. Several tests also rely on their order, as extraction yields A.TXT, B.DAT
        // and C.TXT in turn.
        writeHostFile(dir / "b.dat", noise(40000));
        writeHostFile(dir / "c.txt", std::string(3000, 'c'));
        ToolRun build = pack({"build", "-o", "INSTALL.EXE", "--default-dir", "C:\\X", "a.txt",
                              "b.dat", "c.txt"});
        ASSERT_EQ(build.status, 0) << build.err;
        // The wrap reads the INSTALL.EXE that was just built, so the two runs cannot change
        // places.
        ToolRun wrap = pack({"wrap", "INSTALL.EXE", "-o", "setup", "--runtime", runtimeProgram()});
        ASSERT_EQ(wrap.status, 0) << wrap.err;
    }

    // What remains in a directory, by name, without the runs' own capture files.
    std::vector<std::string> names(const fs::path& where) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(where)) {
            std::string name = entry.path().filename().string();
            if (name != ".out" && name != ".err") {
                found.push_back(name);
            }
        }
        // A directory iterator promises no order, while callers compare with fixed lists. The sort
        // goes by byte value, so capitals come before small letters: INSTALL.EXE, REF, a.txt.
        std::sort(found.begin(), found.end());
        return found;
    }
};

bool PackFiles::privateDev = false;
std::string PackFiles::noNamespace;

// Makes a label for failure traces, not a command line that could be run again, as nothing is
// quoted. The signal test relies on the space left at the end when it adds the signal's name.
std::string shownArgs(const std::vector<std::string>& args) {
    std::string shown;
    for (const std::string& a : args) {
        shown += a + " ";
    }
    return shown;
}

// The three commands that write an output file, with OUT standing for it.
struct Writer {
    const char* name;
    std::vector<std::string> args;
    // Tells whether a newly created output must carry the owner's execute bit, which holds for the
    // wrapped host installer alone.
    bool executable;
};

// The commands expect makeInstaller to have run, since they read a.txt, b.dat and INSTALL.EXE from
// the test's directory.
std::vector<Writer> writers() {
    return {
        {"build", {"build", "-o", "OUT", "--default-dir", "C:\\X", "a.txt", "b.dat"}, false},
        {"wrap", {"wrap", "INSTALL.EXE", "-o", "OUT", "--runtime", runtimeProgram()}, true},
        {"messages", {"messages", "-o", "OUT", "INSTALL.EXE"}, false},
    };
}

// Works on a copy, so one Writer can serve for many targets. An argument is replaced only when it
// is exactly OUT, which leaves the other paths alone.
std::vector<std::string> withOutput(const Writer& writer, const std::string& output) {
    std::vector<std::string> args = writer.args;
    for (std::string& a : args) {
        if (a == "OUT") {
            a = output;
        }
    }
    return args;
}

// Describes the node itself: lstat does not follow links, so a link that the tool replaced by a
// file shows up as "file" instead of "link". A socket comes out as "other", and any failure to
// look counts as "missing".
std::string nodeKind(const fs::path& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        return "missing";
    }
    if (S_ISCHR(info.st_mode)) {
        return "device " + std::to_string(major(info.st_rdev)) + "," + std::to_string(minor(info.st_rdev));
    }
    return S_ISFIFO(info.st_mode) ? "fifo"
           : S_ISLNK(info.st_mode) ? "link"
           : S_ISDIR(info.st_mode) ? "directory"
           : S_ISREG(info.st_mode) ? "file"
                                   : "other";
}

TEST_F(PackFiles, DevicesAndFifosAsOutputAreWrittenIntoAndKept) {
    needPrivateDev();
    makeInstaller();
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        // An ordinary file made by the same command is the reference for the targets below, so the
        // comparison needs the command to give the same bytes in every run.
        ASSERT_EQ(pack(withOutput(writer, "REF")).status, 0);
        std::string expected = readHostFile(dir / "REF");

        EXPECT_EQ(pack(withOutput(writer, "/dev/null")).status, 0);
        EXPECT_EQ(nodeKind("/dev/null"), "device 1,3");

        // Linux fails every write to /dev/full with "No space left on device", which gives a full
        // disk without filling one.
        EXPECT_TRUE(oneErrorLine(pack(withOutput(writer, "/dev/full")), 2,
                                 "/dev/full: cannot write: No space left on device"));
        EXPECT_EQ(nodeKind("/dev/full"), "device 1,7");

        ToolRun stdoutRun = pack(withOutput(writer, "/dev/stdout"));
        EXPECT_EQ(stdoutRun.status, 0) << stdoutRun.err;
        EXPECT_TRUE(stdoutRun.out == expected) << "standard output holds the output";
        EXPECT_EQ(nodeKind("/dev/stdout"), "link");

        // Appended where standard output already stands, as a shell's >> asks.
        writeHostFile(dir / "log", "kept\n");
        // The second member of the options names a file that takes standard output, added after
        // what it already holds. A tool that truncated or replaced its target would lose the line
        // "kept".
        ToolRun appended = pack(withOutput(writer, "/dev/fd/1"), {{}, (dir / "log").string()});
        EXPECT_EQ(appended.status, 0) << appended.err;
        EXPECT_TRUE(readHostFile(dir / "log") == "kept\n" + expected);

        // The reader is there before the tool opens the FIFO, and reads whatever comes until the
        // tool has ended, whether it wrote into the FIFO or (wrongly) replaced it.
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
        // Without O_NONBLOCK this open would wait for a writer, and the tool that is to write has
        // not been started yet.
        int fifo = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fifo, 0);
        std::string received;
        std::atomic<bool> ended{false};
        std::thread reader([&] {
            char buffer[4096];
            for (;;) {
                // The flag is read before the FIFO is drained, not after. Bytes written just
                // before the tool ended are then still collected by the last pass; with the check
                // after the drain, some could arrive in between and be missed.
                bool last = ended.load();
                ssize_t got;
                // The loop ends at 0, when no writer has the FIFO open, and at -1, when one has
                // but nothing is waiting. Neither means that the tool is done, which only the flag
                // tells.
                while ((got = read(fifo, buffer, sizeof buffer)) > 0) {
                    received.append(buffer, (size_t)got);
                }
                if (last) {
                    return;
                }
                pollfd ready{fifo, POLLIN, 0};
                // The 20 ms limit lets the thread look at the flag again even if nothing is ever
                // written into the FIFO.
                poll(&ready, 1, 20);
            }
        });
        ToolRun fifoRun = pack(withOutput(writer, "fifo"));
        ended = true;
        // The string received has no lock, so it may be looked at only after the join.
        reader.join();
        close(fifo);
        EXPECT_EQ(fifoRun.status, 0) << fifoRun.err;
        EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size() << " bytes";
        EXPECT_EQ(nodeKind(dir / "fifo"), "fifo");
        // The next command makes a FIFO of the same name, and mkfifo fails if one is still there.
        fs::remove(dir / "fifo");
    }
    // Standard output itself is an output: a full disk behind it is a failure, not a success.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"messages", "INSTALL.EXE"},
                                                 std::vector<std::string>{"list", "--json", "INSTALL.EXE"},
                                                 std::vector<std::string>{"preview", "INSTALL.EXE"}}) {
        SCOPED_TRACE(shownArgs(args));
        EXPECT_TRUE(oneErrorLine(pack(args, {{}, "/dev/full"}), 2,
                                 "standard output: cannot write: No space left on device"));
    }
}

TEST_F(PackFiles, LinksAsOutputReplaceTheFileTheyNameAndOtherKindsAreRefused) {
    makeInstaller();
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        ASSERT_EQ(pack(withOutput(writer, "REF")).status, 0);
        std::string expected = readHostFile(dir / "REF");

        fs::create_directories(dir / "sub");
        writeHostFile(dir / "sub/old", "old");
        // Relative targets count from the directory of the link. So chain leads through link to
        // sub/old, and dangling points to sub/new, which does not exist until the tool creates it.
        fs::create_symlink("sub/old", dir / "link");
        fs::create_symlink("link", dir / "chain");
        fs::create_symlink("sub/new", dir / "dangling");
        for (const char* link : {"link", "chain"}) {
            SCOPED_TRACE(link);
            ToolRun run = pack(withOutput(writer, link));
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(nodeKind(dir / link), "link");
            EXPECT_TRUE(readHostFile(dir / "sub/old") == expected);
            // Puts the old content back, so that the run through the second link cannot pass on
            // what the first one wrote.
            writeHostFile(dir / "sub/old", "old");
        }
        EXPECT_EQ(pack(withOutput(writer, "dangling")).status, 0);
        EXPECT_EQ(nodeKind(dir / "dangling"), "link");
        EXPECT_TRUE(readHostFile(dir / "sub/new") == expected);
        // The execute bit is checked on sub/new because the tool created that file itself, while
        // sub/old had its mode from the test.
        bool executable = (fs::status(dir / "sub/new").permissions() & fs::perms::owner_exec) != fs::perms::none;
        EXPECT_EQ(executable, writer.executable);

        // A directory, by its name or through a link, and a socket are refused and left alone.
        fs::create_symlink("sub", dir / "dirlink");
        int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string socketPath = (dir / "sock").string();
        // The structure starts out zeroed and the copy stops one byte short of the field, so the
        // path stays terminated.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(listener, (sockaddr*)&address, sizeof address), 0);
        for (const char* refused : {"sub", "dirlink", "sub/", "sock"}) {
            SCOPED_TRACE(refused);
            EXPECT_TRUE(oneErrorLine(pack(withOutput(writer, refused)), 2, "cannot write"));
        }
        // Closing the socket does not remove its name from the file system, so the node can still
        // be checked below.
        close(listener);
        EXPECT_EQ(nodeKind(dir / "sub"), "directory");
        EXPECT_EQ(nodeKind(dir / "dirlink"), "link");
        EXPECT_EQ(nodeKind(dir / "sock"), "other");
        // The listing that follows must show nothing but files that belong there, and the next
        // command sets up the same names again. For a link, remove_all takes away the link and not
        // what it points to.
        for (const char* name : {"sub", "link", "chain", "dangling", "dirlink", "sock"}) {
            fs::remove_all(dir / name);
        }
        EXPECT_EQ(names(dir), (std::vector<std::string>{"INSTALL.EXE", "REF", "a.txt", "b.dat",
                                                        "c.txt", "setup"}))
            << "no temporary file left";
    }
}

TEST_F(PackFiles, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    makeInstaller();
    writeHostFile(dir / "msg.src", "[welcome]\nhello\n");
    const std::string package = "default-dir = 'C:\\X'\nfiles = [\"a.txt\"]\n";
    writeHostFile(dir / "pkg.toml", package);
    fs::create_symlink("INSTALL.EXE", dir / "alias.exe");
    // A hard link shares no part of its name with a.txt and is not a link to look through, so a
    // tool that only compared resolved paths would miss that both are one file.
    fs::create_hard_link(dir / "a.txt", dir / "hard.txt");
    // The runtime is copied because some cases name it as their output. If the refusal failed, the
    // copy would be overwritten and not the built program.
    fs::copy_file(runtimeProgram(), dir / "dosinst");
    const std::string runtime = (dir / "dosinst").string();
    // Every case names one file as both input and output, in differing roles: a packed file, the
    // message source, the runtime, an installer or the package description. The fourth gives the
    // runtime as a relative path and the output as an absolute one, so equal spelling is not what
    // gets caught.
    const std::vector<std::string> cases[] = {
        {"build", "-o", "a.txt", "--default-dir", "C:\\X", "a.txt"},
        {"build", "-o", "hard.txt", "--default-dir", "C:\\X", "a.txt"},
        {"build", "-o", "msg.src", "--default-dir", "C:\\X", "--messages", "msg.src", "a.txt"},
        {"build", "--host", "--runtime", "dosinst", "-o", runtime, "--default-dir", "C:\\X", "a.txt"},
        {"messages", "-o", "INSTALL.EXE", "INSTALL.EXE"},
        {"messages", "-o", "alias.exe", "INSTALL.EXE"},
        {"wrap", "INSTALL.EXE", "-o", "alias.exe", "--runtime", runtime},
        {"wrap", "INSTALL.EXE", "-o", "dosinst", "--runtime", runtime},
        {"build", "-f", "pkg.toml", "-o", "pkg.toml"},
    };
    std::string installer = readHostFile(dir / "INSTALL.EXE");
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(shownArgs(args));
        EXPECT_TRUE(oneErrorLine(pack(args), 1, "the same file"));
        EXPECT_TRUE(readHostFile(dir / "INSTALL.EXE") == installer);
        EXPECT_EQ(readHostFile(dir / "a.txt"), "the first file\n");
        EXPECT_EQ(readHostFile(dir / "msg.src"), "[welcome]\nhello\n");
        EXPECT_EQ(readHostFile(dir / "pkg.toml"), package);
        // All the inputs are compared after every case, so damage to a file that the command did
        // not even name would show as well.
        EXPECT_TRUE(readHostFile(dir / "dosinst") == readHostFile(runtimeProgram()));
    }
    // Standard output that is the input itself, appended to as by >>.
    EXPECT_TRUE(oneErrorLine(pack({"messages", "-o", "/dev/stdout", "INSTALL.EXE"},
                                  {{}, (dir / "INSTALL.EXE").string()}),
                             1, "the same file"));
    EXPECT_TRUE(readHostFile(dir / "INSTALL.EXE") == installer);
    // An archive member named as the installer being extracted does not replace it.
    ASSERT_EQ(pack({"build", "-o", "A.TXT", "--default-dir", "C:\\X", "a.txt"}).status, 0);
    std::string self = readHostFile(dir / "A.TXT");
    fs::create_directories(dir / "x");
    // The archive holds a member A.TXT and is itself moved to x/A.TXT. Extracting into x therefore
    // aims that member at the very file being read.
    fs::rename(dir / "A.TXT", dir / "x/A.TXT");
    EXPECT_TRUE(oneErrorLine(pack({"extract", "-q", "-C", "x", "x/A.TXT"}), 2, "being read"));
    EXPECT_TRUE(readHostFile(dir / "x/A.TXT") == self);
}

TEST_F(PackFiles, InputsThatAreNotRegularFilesOrTooLargeAreRefusedWithoutWaiting) {
    needPrivateDev();
    makeInstaller();
    // No process ever opens this FIFO for writing, so a plain open for reading would wait without
    // end. The time limit in pack turns such a wait into a failed test.
    ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0600), 0);
    fs::create_directories(dir / "DIR");
    int big = open((dir / "BIG.DAT").c_str(), O_WRONLY | O_CREAT, 0600);
    // 1500 times 2 to the 20th is 1572864000, the size the message for BIG.DAT must name.
    ASSERT_EQ(ftruncate(big, 1500LL << 20), 0);   // sparse: nothing of it is ever written
    close(big);
    struct Input {
        std::string path;
        const char* needle;
    };
    const Input inputs[] = {
        {"FIFO", "FIFO: a FIFO, not a regular file"},
        {"/dev/zero", "/dev/zero: a character device, not a regular file"},
        {"DIR", "DIR: a directory, not a regular file"},
        {"BIG.DAT", "BIG.DAT: 1572864000 bytes, larger than"},
    };
    for (const Input& input : inputs) {
        // The same input is tried in each role a command has for one: installer, runtime, file to
        // pack, message source and font. W and B are the output names used here, so neither may
        // exist afterwards.
        const std::vector<std::string> commands[] = {
            {"list", input.path},
            {"list", "--json", input.path},
            {"check", input.path},
            {"extract", "-C", "out", input.path},
            {"messages", input.path},
            {"wrap", input.path, "-o", "W"},
            {"wrap", "INSTALL.EXE", "-o", "W", "--runtime", input.path},
            {"build", "-o", "B", "--default-dir", "C:\\X", input.path},
            {"build", "-o", "B", "--default-dir", "C:\\X", "--messages", input.path, "a.txt"},
            {"build", "--host", "--runtime", input.path, "-o", "B", "--default-dir", "C:\\X", "a.txt"},
            {"preview", input.path},
            {"preview", "--format", "png", "--font", input.path, "-o", "W", "INSTALL.EXE"},
        };
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(shownArgs(args));
            EXPECT_TRUE(oneErrorLine(pack(args), 2, input.needle));
            EXPECT_FALSE(fs::exists(dir / "W") || fs::exists(dir / "B"));
        }
    }
    // Each small enough alone, the two together more than any archive can carry.
    for (const char* name : {"HALF1.DAT", "HALF2.DAT"}) {
        int half = open((dir / name).c_str(), O_WRONLY | O_CREAT, 0600);
        // Each file has 50 times 1048576, or 52428800, bytes. The second is the one reported,
        // because the limit is passed only when it is added to the first.
        ASSERT_EQ(ftruncate(half, 50LL << 20), 0);
        close(half);
    }
    EXPECT_TRUE(oneErrorLine(pack({"build", "-o", "B", "--default-dir", "C:\\X", "HALF1.DAT", "HALF2.DAT"}),
                             2, "HALF2.DAT: 52428800 bytes, larger than what the files before it leave"));
}

TEST_F(PackFiles, ExtractOntoAFullOrReadOnlyDirectoryLeavesOnlyWholeFiles) {
    needPrivateDev();
    writeHostFile(dir / "small.txt", "small\n");
    // At 300000 bytes this file cannot fit into the 131072 bytes of the tmpfs mounted below, while
    // small.txt before it does. The failure thus falls on the second of three files.
    writeHostFile(dir / "big.dat", noise(300000));
    writeHostFile(dir / "last.txt", "last\n");
    ASSERT_EQ(pack({"build", "--store", "-o", "I.EXE", "--default-dir", "C:\\X", "small.txt",
                    "big.dat", "last.txt"}).status, 0);
    fs::create_directories(dir / "mnt");
    ASSERT_EQ(mount("tmpfs", (dir / "mnt").c_str(), "tmpfs", 0, "size=128k"), 0) << std::strerror(errno);
    EXPECT_TRUE(oneErrorLine(pack({"extract", "-q", "-C", "mnt", "I.EXE"}), 2,
                             "mnt/BIG.DAT: cannot write: No space left on device"));
    // The half-written BIG.DAT must be gone, and LAST.TXT must be missing although it would fit,
    // since extraction ends at the first failure.
    EXPECT_EQ(names(dir / "mnt"), std::vector<std::string>{"SMALL.TXT"});
    EXPECT_EQ(readHostFile(dir / "mnt/SMALL.TXT"), "small\n");

    // Without MNT_DETACH the unmount fails if anything still uses the file system, so it must
    // succeed before the read-only one takes its place.
    ASSERT_EQ(umount2((dir / "mnt").c_str(), 0), 0);
    // The new tmpfs is empty and cannot be written to, so already the first file fails and the
    // directory has to stay empty.
    ASSERT_EQ(mount("tmpfs", (dir / "mnt").c_str(), "tmpfs", MS_RDONLY, nullptr), 0);
    EXPECT_TRUE(oneErrorLine(pack({"extract", "-q", "-C", "mnt", "I.EXE"}), 2,
                             "mnt/SMALL.TXT: cannot write: Read-only file system"));
    EXPECT_EQ(names(dir / "mnt"), std::vector<std::string>{});
}

TEST_F(PackFiles, SignalsRemoveTemporaryFilesAndEndTheProgramByTheSignal) {
    makeInstaller();
    writeHostFile(dir / "OUT", "old");
    struct Case {
        std::vector<std::string> args;
        int signal;
        const char* at;   // which rename the signal comes before
        std::vector<std::string> left;
    };
    // This is the sorted listing from before the run, as names returns it. OUT belongs to it,
    // since an interrupted command must leave the old file in place.
    const std::vector<std::string> before{"INSTALL.EXE", "OUT", "a.txt", "b.dat", "c.txt", "setup"};
    // An extracted file gets its final name by a rename, so the number decides what remains. A
    // signal before the second rename leaves A.TXT alone; one before the third leaves A.TXT and
    // B.DAT.
    const Case cases[] = {
        {{"build", "-o", "OUT", "--default-dir", "C:\\X", "a.txt", "b.dat"}, SIGINT, "1", before},
        {{"wrap", "INSTALL.EXE", "-o", "OUT", "--runtime", runtimeProgram()}, SIGTERM, "1", before},
        {{"messages", "-o", "OUT", "INSTALL.EXE"}, SIGHUP, "1", before},
        {{"extract", "-q", "-C", "x", "setup"}, SIGTERM, "2", {"A.TXT"}},
        {{"extract", "-q", "-C", "x", "INSTALL.EXE"}, SIGHUP, "3", {"A.TXT", "B.DAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shownArgs(c.args) + strsignal(c.signal));
        // AddressSanitizer refuses to start when another library is loaded ahead of its own, as
        // LD_PRELOAD does here. The last variable turns that check off, for tools built with it.
        ToolRun run = pack(c.args, {{"LD_PRELOAD=" + preloadLibrary(),
                                     "DOSINST_TEST_SIGNAL=" + std::to_string(c.signal),
                                     std::string("DOSINST_TEST_SIGNAL_AT=") + c.at,
                                     "ASAN_OPTIONS=verify_asan_link_order=0"}});
        // The process must have died of the signal itself. Cleaning up and then leaving with an
        // ordinary exit status would not pass.
        EXPECT_EQ(run.signal, c.signal) << "status " << run.status << ": " << run.err;
        if (c.args[0] == "extract") {
            EXPECT_EQ(names(dir / "x"), c.left);
            EXPECT_EQ(readHostFile(dir / "x/A.TXT"), "the first file\n");
            // The next extraction goes into x as well and must find it empty, or its listing would
            // include files from this one.
            fs::remove_all(dir / "x");
        } else {
            EXPECT_EQ(names(dir), c.left);
            EXPECT_EQ(readHostFile(dir / "OUT"), "old");
        }
    }
}

TEST_F(PackFiles, ListJsonIsOneDocumentWhateverTheDamage) {
    makeInstaller();
    std::string image = readHostFile(dir / "INSTALL.EXE");
    // The install header starts at byte 28 of the image, right after the MZ header, and the
    // offsets of the damage below count from there.
    const size_t archive = 28;
    // Overwrites bytes in a copy of the good image without changing its length, so each damaged
    // file has a single fault and the next one starts clean.
    auto damaged = [&](const char* name, size_t at, const std::string& value) {
        std::string bytes = image;
        bytes.replace(at, value.size(), value);
        writeHostFile(dir / name, bytes);
    };
    damaged("SIZE.EXE", archive + 6, std::string(2, '\0'));   // message size 0
    // The message block's second code names an entry far beyond the first.
    damaged("MSG.EXE", archive + INSTALL_HEADER_SIZE + 1, "\xFF\xFF\xFF");
    // Cut inside the end record, which the listing places.
    std::string listed = pack({"list", "INSTALL.EXE"}).out;
    size_t endAt = listed.find("end record at offset ");
    ASSERT_NE(endAt, std::string::npos) << listed;
    // The text searched for is 21 characters long, so the number begins there, and stoul stops at
    // the first character that is not a digit.
    size_t endRecord = std::stoul(listed.substr(endAt + 21));
    // The file ends 12 bytes into the end record, so everything before that record is intact and
    // can still be listed.
    writeHostFile(dir / "CUT.EXE", image.substr(0, endRecord + 12));
    ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0600), 0);
    struct Case {
        const char* file;
        int status;
        // Tells whether the listing has a header object. It has none when the damage lies in the
        // header itself or the file could not be read at all.
        bool header;
        bool offset;   // whether the problem has an offset
        const char* problem;
    };
    const Case cases[] = {
        {"INSTALL.EXE", 0, true, true, nullptr},
        {"SIZE.EXE", 2, false, true, "message size outside"},
        {"MSG.EXE", 2, true, true, "message block"},
        {"CUT.EXE", 2, true, true, "cut short"},
        {"missing.exe", 2, false, false, "cannot open"},
        {"FIFO", 2, false, false, "a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ToolRun run = pack({"list", "--json", c.file});
        EXPECT_EQ(run.status, c.status) << run.err;
        // With false as the last argument, the parser returns a discarded value for bad input
        // instead of throwing, so the raw output can be shown with the failure.
        nlohmann::json listing = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_FALSE(listing.is_discarded()) << run.out;
        EXPECT_EQ(listing["file"], c.file);
        EXPECT_EQ(listing["header"].is_object(), c.header) << run.out;
        if (c.problem == nullptr) {
            EXPECT_TRUE(listing["problem"].is_null());
            EXPECT_EQ(listing["files"].size(), 3u);
            continue;
        }
        ASSERT_TRUE(listing["problem"].is_object()) << run.out;
        EXPECT_EQ(listing["problem"]["offset"].is_number(), c.offset);
        EXPECT_NE(listing["problem"]["text"].get<std::string>().find(c.problem), std::string::npos)
            << listing["problem"];
        // The problem is reported twice, in the JSON on standard output and as one line of error
        // text, and both must name the same cause.
        EXPECT_TRUE(oneErrorLine(run, 2, c.problem));
    }
    // A name that is not UTF-8 still makes a valid document: its stray bytes become U+FFFD.
    ToolRun stray = pack({"list", "--json", "bad\x1B\xFF.exe"});
    nlohmann::json strayListing = nlohmann::json::parse(stray.out, nullptr, false);
    ASSERT_FALSE(strayListing.is_discarded()) << stray.out;
    // The three bytes EF BF BD are U+FFFD in UTF-8. Only the stray FF is replaced; the escape
    // character is valid UTF-8 and comes back unchanged from the parsed document.
    EXPECT_EQ(strayListing["file"], "bad\x1B\xEF\xBF\xBD.exe");

    // What the cut installer still holds is listed.
    ToolRun cut = pack({"list", "--json", "CUT.EXE"});
    nlohmann::json listing = nlohmann::json::parse(cut.out);
    EXPECT_EQ(listing["kind"], "dos");
    EXPECT_GE(listing["sections"].size(), 1u);
    EXPECT_GE(listing["files"].size(), 1u);
    EXPECT_EQ(listing["endRecord"], false);
}

// Whatever byte is damaged, the listing is one document whose problem matches the status.
TEST_F(PackFiles, ListJsonOfAnyFlippedBitIsOneDocument) {
    makeInstaller();
    const std::string image = readHostFile(dir / "INSTALL.EXE");
    std::vector<size_t> offsets;
    for (size_t at = 0; at < 28 + INSTALL_HEADER_SIZE + 64; ++at) {
        offsets.push_back(at);   // the MZ header, the install header, the message block's start
    }
    // Past the headers only about a hundred places are tried, spread evenly: an image of 45000
    // bytes gives a step of 463. The step would be 0 and the loop endless for an image under 97
    // bytes, which the 40000 patternless bytes of b.dat rule out.
    for (size_t at = 28 + INSTALL_HEADER_SIZE + 64; at < image.size(); at += image.size() / 97) {
        offsets.push_back(at);
    }
    for (size_t at : offsets) {
        SCOPED_TRACE("bit " + std::to_string(at % 8) + " of byte " + std::to_string(at));
        std::string flipped = image;
        // The bit changes with the offset, so neighbouring bytes are hit in different places: byte
        // 28 has bit 4 flipped, byte 29 bit 5. An exclusive or changes the byte whatever it held.
        flipped[at] = (char)(flipped[at] ^ (1 << (at % 8)));
        writeHostFile(dir / "FLIP.EXE", flipped);
        ToolRun run = pack({"list", "--json", "FLIP.EXE"});
        // Status 0 is accepted too, since a flipped bit can leave a value that is still valid. The
        // checks below only ask that the listing and the status agree.
        ASSERT_TRUE(run.status == 0 || run.status == 2) << run.status << ": " << run.err;
        nlohmann::json listing = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_FALSE(listing.is_discarded()) << run.out;
        EXPECT_EQ(listing["problem"].is_null(), run.status == 0) << run.out;
    }
}

TEST_F(PackFiles, NamesAreShownEscapedAndTheSameMistakeGivesTheSameStatus) {
    writeHostFile(dir / "a.txt", "a");
    // The name holds terminal sequences that set the window title and clear the screen, then bytes
    // that are not UTF-8: FF cannot occur in it, and C3 needs a continuation byte where "("
    // follows.
    const std::string hostile = "\x1B]0;owned\x07\x1B[2J\xFF\xC3(";
    // Control bytes and stray bytes are expected as a backslash, x and two hex digits, while
    // printable ones such as "]" and "(" stay as they are.
    const std::string shown = "\\x1B]0;owned\\x07\\x1B[2J\\xFF\\xC3(";
    fs::create_directories(dir / "long");
    writeHostFile(dir / "long/toolongname.txt", "x");
    writeHostFile(dir / "toolongname.txt", "x");
    writeHostFile(dir / hostile, "x");
    fs::create_directories(dir / "twice");
    writeHostFile(dir / "twice/a.txt", "x");
    // On the host these are two files, but the archive stores names in capitals, so both would
    // become A.TXT.
    writeHostFile(dir / "twice/A.TXT", "y");
    fs::create_directories(dir / "loop");
    // The link points to itself, so opening it fails in the system with "Too many levels of
    // symbolic links", an error other than that of a missing file.
    fs::create_symlink("x", dir / "loop/x");
    fs::create_directories(dir / "empty");
    writeHostFile(dir / "stored.toml", "output = \"X\"\ndefault-dir = 'C:\\X'\nstore = true\nfiles = [\"a.txt\"]\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string needle;
    };
    // Status 1 stands for a mistake in what was asked, such as an unknown command, a name that
    // does not fit or two equal names. Status 2 stands for an input that cannot be read or is no
    // installer. A bad name gets status 1 whether it is given directly or found in an --accept
    // directory.
    const Case cases[] = {
        {{"list", hostile}, 2, shown + ": not an installer\n"},
        {{"check", "--", hostile}, 2, shown},
        {{hostile}, 1, "unknown command '" + shown + "'"},
        {{"bogus"}, 1, "unknown command 'bogus'"},
        {{"build", "-o", "X", "--default-dir", "C:\\X", hostile}, 1, shown},
        {{"build", "-o", "X", "--default-dir", "C:\\X", "toolongname.txt"}, 1, "toolongname.txt"},
        {{"build", "-o", "X", "--default-dir", "C:\\X", "--accept", "V1=long", "a.txt"}, 1, "toolongname.txt"},
        {{"build", "-o", "X", "--default-dir", "C:\\X", "a.txt", "./a.txt"}, 1, "A.TXT"},
        {{"build", "-o", "X", "--default-dir", "C:\\X", "--accept", "V1=twice", "a.txt"}, 1, "A.TXT"},
        {{"build", "-o", "X", "--default-dir", "C:\\X", "--accept", "V1=empty", "a.txt"}, 1, "no files"},
        {{"build", "-o", "X", "--default-dir", "C:\\X", "--accept", "V1=loop", "a.txt"}, 2,
         "loop/x: cannot read: Too many levels of symbolic links"},
        {{"build", "-o", "X", "--default-dir", "C:\\X", "--accept", "V1=none", "a.txt"}, 2, "none"},
        {{"build", "-o", "X", "--default-dir", "C:\\X", "missing.txt"}, 2, "missing.txt"},
        // Options that would change nothing in the combination given.
        {{"build", "-o", "X", "--default-dir", "C:\\X", "--runtime", "dosinst", "a.txt"}, 1, "--runtime requires --host"},
        {{"build", "-o", "X", "--default-dir", "C:\\X", "--store", "-j", "2", "a.txt"}, 1, "--jobs"},
        {{"build", "-f", "stored.toml", "-j", "2"}, 1, "--jobs has no effect"},
    };
    for (const Case& c : cases) {
        // The trace is escaped as well, or a failing case would send the terminal sequences to the
        // screen of whoever runs the tests.
        SCOPED_TRACE(shownText(shownArgs(c.args)));
        ToolRun run = pack(c.args);
        EXPECT_TRUE(oneErrorLine(run, c.status, c.needle));
        EXPECT_EQ(run.err.find('\x1B'), std::string::npos);
        // X is the output in all the build cases, stored.toml included, so a refused command must
        // not have created it.
        EXPECT_FALSE(fs::exists(dir / "X"));
    }
}

}  // namespace
