// What dosinst-pack builds installs with the real installer: `build --host`, then the host
// installer run in a tmux pane through its screens, gives back every file byte for byte with its
// date and time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The path is made absolute because the build command first changes into the temporary directory,
// where a relative build/bin would no longer resolve.
std::string binDir() {
    const char* bin = std::getenv("DOSINST_BIN");
    return fs::absolute(bin ? bin : "build/bin").string();
}

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison in the caller.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The exit status is dropped and a failed popen gives empty text, so waitFor simply keeps polling
// when tmux has no screen to show.
std::string shellOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, got);
        }
        pclose(pipe);
    }
    return text;
}

// Names one tmux session and ends it on destruction, so that a failed ASSERT, which returns early,
// does not leave the installer running. The process id keeps parallel runs apart. The test itself
// starts the session under this name.
struct Pane {
    std::string name = "pack-install-" + std::to_string(getpid());

    std::string screen() const {
        return shellOutput("tmux capture-pane -p -t " + name + " 2>/dev/null");
    }
    // Polls until the screen shows the text; false after ten seconds.
    bool waitFor(const std::string& text) const {
        for (int i = 0; i < 200; ++i) {
            if (screen().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The key goes through the shell unquoted, so it must be one plain word that tmux knows as a
    // key name, such as Enter.
    void send(const char* key) const {
        std::string command = "tmux send-keys -t " + name + " " + key;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    ~Pane() {
        std::string command = "tmux kill-session -t " + name + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            // The session had already ended with the installer.
        }
    }
};

TEST(PackInstall, HostInstallerInstallsEveryFileWithItsDate) {
    if (std::system("command -v tmux >/dev/null") != 0) {
        GTEST_SKIP() << "tmux is not installed";
    }
    char pattern[] = "/tmp/pack_install_XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path dir = pattern;
    fs::create_directories(dir / "pkg");
    fs::create_directories(dir / "run");
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "line " + std::to_string(i % 37) + " of the read-me\n";
    }
    std::string noise;
    for (uint32_t x = 7, i = 0; i < 5000; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so each run gets the same bytes. From 7 the first
        // state is 3429651764, whose top byte is 0xCC.
        x = x * 1103515245 + 12345;
        noise.push_back((char)(x >> 24));
    }
    std::ofstream(dir / "pkg/readme.txt", std::ios::binary) << text;
    std::ofstream(dir / "pkg/data.bin", std::ios::binary) << noise;
    // The seconds are even, so a DOS file time, which counts in two-second steps, can hold the
    // stamp exactly.
    const time_t stamp = 1049522828;   // 2003-04-05 06:07:08 UTC
    for (const char* name : {"pkg/readme.txt", "pkg/data.bin"}) {
        struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
        utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
    }
    // Both the build and the installer run with TZ=UTC, so converting to and from local time
    // cannot shift the stamp.
    std::string build = "cd " + dir.string() + " && TZ=UTC " + binDir() +
                        "/dosinst-pack build --host -o run/setup --default-dir 'C:\\GAMES\\FOO' "
                        "pkg/readme.txt pkg/data.bin";
    ASSERT_EQ(std::system(build.c_str()), 0);
    Pane pane;
    // The backslash keeps the outer shell from expanding $?, leaving it to the pane's shell, which
    // records the installer's own exit status.
    std::string start = "tmux new-session -d -s " + pane.name + " -x 80 -y 25 \"cd " +
                        (dir / "run").string() + " && TZ=UTC ./setup; echo \\$? > status\"";
    ASSERT_EQ(std::system(start.c_str()), 0);
    for (const char* screen : {"Welcome", "Target directory", "Ready to install"}) {
        // Waiting for each screen before pressing Enter keeps a key from reaching the wrong one.
        ASSERT_TRUE(pane.waitFor(screen)) << screen << "\n" << pane.screen();
        pane.send("Enter");
    }
    // Without CONFIG.EXE the built-in wording closes with a screen that offers no program.
    ASSERT_TRUE(pane.waitFor("Installation complete")) << pane.screen();
    pane.send("Escape");
    // The status file appears only after the installer has exited, so the installed files are not
    // read half written. After ten seconds the checks below run anyway and fail on the status.
    for (int i = 0; i < 200 && !fs::exists(dir / "run/status"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(readText(dir / "run/status"), "0\n");
    // The host installer puts C:\GAMES\FOO below its working directory, without the drive and with
    // file names in upper case.
    EXPECT_EQ(readText(dir / "run/GAMES/FOO/README.TXT"), text);
    EXPECT_EQ(readText(dir / "run/GAMES/FOO/DATA.BIN"), noise);
    for (const char* name : {"run/GAMES/FOO/README.TXT", "run/GAMES/FOO/DATA.BIN"}) {
        struct stat info;
        ASSERT_EQ(stat((dir / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mtime, stamp) << name;
    }
    fs::remove_all(dir);
}

}  // namespace
