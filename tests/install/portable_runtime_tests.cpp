// The runtime that host installers carry: linked so that it needs nothing from the machine it
// runs on, which a whole installation in a chroot holding nothing but the installer shows.
#include <gtest/gtest.h>

#include <elf.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

#ifdef DOSINST_RUNTIME_IS_STATIC
// SetUp tests this as an ordinary constant, so the tests compile in both kinds of build and merely
// skip in a dynamic one.
constexpr bool RUNTIME_IS_STATIC = true;
#else
constexpr bool RUNTIME_IS_STATIC = false;
#endif

// The three has flags mean something only when wellFormed is true. For an unparsed file they stay
// false, which looks just like a static, stripped program, so a caller has to check wellFormed
// first.
struct ElfFacts {
    bool wellFormed = false;
    bool hasInterpreter = false;
    bool hasDynamicSection = false;
    bool hasSymbolTable = false;
};

// Reads the whole file, then walks its segment and section tables. A missing file reads as an
// empty string, shorter than any ELF header, and so comes back as not well formed.
ElfFacts elfFacts(const std::string& path) {
    ElfFacts facts;
    std::string bytes = readHostFile(path);
    Elf64_Ehdr header;
    if (bytes.size() < sizeof header) {
        return facts;
    }
    memcpy(&header, bytes.data(), sizeof header);
    // The loops below copy table entries without a check of their own, so the ends of both tables
    // are compared with the file size here. Three 56-byte program headers at offset 64, for
    // example, end at byte 232, so a file of 200 bytes is refused.
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phoff + (uint64_t)header.e_phnum * sizeof(Elf64_Phdr) > bytes.size() ||
        header.e_shoff + (uint64_t)header.e_shnum * sizeof(Elf64_Shdr) > bytes.size()) {
        return facts;
    }
    facts.wellFormed = true;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        // PT_INTERP names the dynamic loader the kernel would have to find. PT_DYNAMIC is looked
        // for separately because a static position-independent program has it without an
        // interpreter.
        facts.hasInterpreter |= segment.p_type == PT_INTERP;
        facts.hasDynamicSection |= segment.p_type == PT_DYNAMIC;
    }
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        memcpy(&section, bytes.data() + header.e_shoff + i * sizeof section, sizeof section);
        // Stripping removes SHT_SYMTAB. The dynamic symbol table has a type of its own and is not
        // counted here.
        facts.hasSymbolTable |= section.sh_type == SHT_SYMTAB;
    }
    return facts;
}

class PortableRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DOSINST_BIN") == nullptr) {
            GTEST_SKIP() << "DOSINST_BIN is not set";
        }
        if (!RUNTIME_IS_STATIC) {
            GTEST_SKIP() << "this build links the runtime dynamically (DOSINST_STATIC_RUNTIME)";
        }
    }
};

TEST_F(PortableRuntime, NeedsNoInterpreterNoSharedLibraryAndCarriesNoSymbols) {
    ElfFacts facts = elfFacts(e2e::dosinstPath());
    ASSERT_TRUE(facts.wellFormed);
    EXPECT_FALSE(facts.hasInterpreter);
    EXPECT_FALSE(facts.hasDynamicSection);
    EXPECT_FALSE(facts.hasSymbolTable);
}

// A chroot that holds the installer and an empty dev/ on which the host's /dev is mounted inside a
// mount namespace of the test's own: no /proc, no terminfo, no locales, no C library.
class Chroot : public PortableRuntime {
protected:
    // Root can make a mount namespace directly; another user also needs a user namespace (-r) in
    // which it appears as root, or it could neither mount nor chroot.
    std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -r -m";
    // Declared before root, whose initializer reads base.path: members are initialized in order of
    // declaration.
    ScopedTempDir base{"chroot"};
    fs::path root = fs::path(base.path) / "root";

    void SetUp() override {
        PortableRuntime::SetUp();
        // GTEST_SKIP in the base class returns from that function only, so without this check the
        // setup would carry on.
        if (IsSkipped()) {
            return;
        }
        if (std::system("command -v tmux >/dev/null") != 0) {
            GTEST_SKIP() << "tmux is not installed";
        }
        if (std::system((unshare + " true 2>/dev/null").c_str()) != 0) {
            GTEST_SKIP() << "no mount namespace can be made here (" << unshare << ")";
        }
        fs::path files = fs::path(base.path) / "files";
        fs::create_directories(files);
        fs::create_directories(root / "dev");
        std::ofstream(files / "README.TXT") << "Read me first.\r\n";
        // 20003 bytes with a distinct tail, so a copy cut short or missing its last block does not
        // compare equal.
        std::ofstream(files / "DATA.BIN") << std::string(20000, 'x') << "end";
        std::ofstream(fs::path(base.path) / "messages.txt")
            << "[welcome]\n#welcome\n[dir]\n#dir\n%d\n[copyinfo]\n#copyinfo\n"
               "[installing]\n#installing\n[done]\n#done\n[config]\n#config\n";
        e2e::ProcessResult built = e2e::runWithPipes(
            {e2e::binDir() + "/dosinst-pack", "build", "--host", "-o", (root / "SETUP").string(),
             "--default-dir", "C:\\APP", "--messages", base.path + "/messages.txt",
             (files / "README.TXT").string(), (files / "DATA.BIN").string()});
        ASSERT_EQ(built.status, 0) << built.errors;
    }

    // Runs before the fixture's members are destroyed. Clearing base.path turns the removal in
    // ScopedTempDir's destructor into a no-op, since removeTree ignores an empty path. After a
    // skipped setup dev does not exist and nothing happens here.
    void TearDown() override {
        // The mount stays in its namespace: the host's /dev must never be below the directory
        // that is about to be removed.
        if (fs::exists(root / "dev") && !fs::is_empty(root / "dev")) {
            base.path.clear();
            FAIL() << (root / "dev") << " shows the mounted /dev; left in place";
        }
    }

    // Starts /SETUP in the chroot, in a tmux pane whose TERM is term (tmux's own when empty).
    bool start(e2e::Tmux& tmux, const std::string& term = "") {
        std::vector<std::string> env;
        if (!term.empty()) {
            env.push_back("TERM=" + term);
        }
        // The root path travels as $0 through both shells instead of being pasted into the script,
        // so its characters need no quoting. --rbind brings along mounts below /dev, such as
        // /dev/pts, and exec lets the installer's exit status replace the shell's.
        return tmux.startProgram(
            {"/bin/sh", "-c",
             unshare + " sh -c 'mount --rbind /dev \"$0/dev\" && exec chroot \"$0\" /SETUP' \"$0\"",
             root.string()},
            base.path, 80, 25, env);
    }
};

// tmux's TERM has only the built-in description here.
TEST_F(Chroot, InstallsInAChrootHoldingOnlyTheInstaller) {
    e2e::Tmux tmux{"chroot"};
    ASSERT_TRUE(start(tmux));
    ASSERT_TRUE(tmux.waitForText("#welcome")) << tmux.captureText();
    tmux.sendKeys({"Enter"});
    // Each key is sent only after the text of its screen has appeared, so that it cannot reach the
    // screen before.
    ASSERT_TRUE(tmux.waitForText("#dir"));
    EXPECT_TRUE(tmux.waitForText("C:\\APP"));
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("#copyinfo"));
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("#config")) << tmux.captureText();
    tmux.sendKeys({"Escape"});
    EXPECT_EQ(tmux.waitForExit(), 0);
    // C:\APP is expected as APP directly below the chroot's root, with the CR LF line end
    // unchanged.
    EXPECT_EQ(readHostFile((root / "APP" / "README.TXT").string()), "Read me first.\r\n");
    EXPECT_EQ(readHostFile((root / "APP" / "DATA.BIN").string()),
              std::string(20000, 'x') + "end");
}

// vt220 has no built-in description: it is found where distributions keep terminfo, or the
// terminal is refused as before.
TEST_F(Chroot, TerminalTypesComeFromTheTerminfoDirectoriesOrTheBuiltInEntries) {
    struct Case {
        const char* term;
        const char* terminfoDir;   // below the chroot's root, holding vt220; nullptr: none
        bool starts;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, true},
        {"xterm", nullptr, true},
        {"linux", nullptr, true},
        {"screen", nullptr, true},
        {"tmux-256color", nullptr, true},
        {"vt100", nullptr, true},
        {"vt220", "usr/share/terminfo", true},
        {"vt220", "etc/terminfo", true},
        {"vt220", "lib/terminfo", true},
        {"vt220", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " with terminfo in " +
                     (c.terminfoDir != nullptr ? c.terminfoDir : "no directory"));
        // The cases share one chroot. Without this, the last vt220 case would still find the
        // description left in lib/terminfo by the case before it and start.
        for (const char* top : {"usr", "etc", "lib"}) {
            fs::remove_all(root / top);
        }
        if (c.terminfoDir != nullptr) {
            fs::create_directories(root / c.terminfoDir);
            // The host's own vt220 description is written out as source and compiled into the
            // chroot, so infocmp, tic and that description must exist on the host.
            std::string compile = "infocmp vt220 > '" + base.path + "/vt220.src' && tic -o '" +
                                  (root / c.terminfoDir).string() + "' '" + base.path +
                                  "/vt220.src'";
            ASSERT_EQ(std::system(compile.c_str()), 0);
        }
        e2e::Tmux tmux{"chroot-term"};
        ASSERT_TRUE(start(tmux, c.term));
        if (c.starts) {
            ASSERT_TRUE(tmux.waitForText("#welcome")) << tmux.captureText();
            // Leaving at the first screen installs nothing, so the next case can use the same
            // chroot.
            tmux.sendKeys({"Escape"});
            EXPECT_EQ(tmux.waitForExit(), 0);
        } else {
            EXPECT_EQ(tmux.waitForExit(), 2);
            EXPECT_NE(tmux.captureText().find("the terminal type named by TERM is not known"),
                      std::string::npos)
                << tmux.captureText();
        }
    }
}

}  // namespace
