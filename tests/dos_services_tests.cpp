// The POSIX DOS services: drive C: and its root, names at the host boundary, file handles, file
// times, free space and the injected failures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>

#include <functional>
#include <string>

#include "platform/dos_services.h"
#include "platform/host/host_dos.h"
#include "temp_drive.h"

namespace {

std::string readWhole(int16_t handle) {
    std::string content;
    char buffer[64];
    int16_t got;
    while ((got = dosRead(handle, buffer, sizeof buffer)) > 0) {
        content.append(buffer, (size_t)got);
    }
    return content;
}

std::string readDosFile(const char* name) {
    int16_t handle = dosOpenRead(name);
    if (handle <= 0) {
        return "<cannot open>";
    }
    std::string content = readWhole(handle);
    (void)dosClose(handle);
    return content;
}

bool writeDosFile(const char* name, const std::string& content) {
    int16_t handle = dosCreate(name, DOS_ATTR_ARCHIVE);
    if (handle <= 0) {
        return false;
    }
    int16_t put = dosWrite(handle, content.data(), (uint16_t)content.size());
    return dosClose(handle) == 0 && put == (int16_t)content.size();
}

mode_t hostMode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(DosDrive, OnlyDriveCExists) {
    TempDrive drive;
    std::filesystem::create_directory(drive.path("GAMES"));
    writeHostFile(drive.path("FILE"), "x");
    EXPECT_EQ(dosGetDrive(), 2);
    for (int16_t other : {0, 1, 3, 25, -1, 200}) {
        dosSetDrive(other);
        EXPECT_EQ(dosGetDrive(), 2) << "after selecting drive " << other;
    }
    dosSetDrive(2);
    EXPECT_EQ(dosGetDrive(), 2);

    struct Case {
        const char* path;
        bool enters;
    } cases[] = {
        {"C:\\GAMES", true}, {"c:\\GAMES", true},   {"C:GAMES", true},
        {"D:\\GAMES", false}, {"A:GAMES", false},   {"d:\\", false}, {"1:\\", false},
    };
    for (const Case& c : cases) {
        hostDosReset(drive.root.c_str());
        EXPECT_EQ(dosChangeDir(c.path) == 0, c.enters) << c.path;
        EXPECT_EQ(std::string(hostCurrentDir()), c.enters ? drive.path("GAMES") : drive.root)
            << c.path;
    }
    EXPECT_LT(dosOpenRead("D:FILE"), 0);
    EXPECT_LT(dosOpenRead("A:\\FILE"), 0);
    EXPECT_LT(dosCreate("E:\\NEW", DOS_ATTR_ARCHIVE), 0);
    EXPECT_LT(dosMakeDir("D:\\NEWDIR"), 0);
    EXPECT_EQ(readDosFile("C:\\FILE"), "x");

    uint16_t clusters, sectors, bytes;
    EXPECT_EQ(dosDiskFree(0, &clusters, &sectors, &bytes), 0);
    EXPECT_EQ(dosDiskFree(3, &clusters, &sectors, &bytes), 0);
    EXPECT_LT(dosDiskFree(1, &clusters, &sectors, &bytes), 0);
    EXPECT_LT(dosDiskFree(4, &clusters, &sectors, &bytes), 0);
    EXPECT_TRUE(drive.besideRoot().empty());
}

TEST(DosDrive, NothingLeavesTheRoot) {
    TempDrive drive;
    std::filesystem::create_directories(drive.path("SUB/DEEP"));
    writeHostFile(drive.base + "/OUTSIDE", "secret");

    EXPECT_EQ(dosChangeDir(".."), 0);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.root);
    EXPECT_EQ(dosChangeDir("..\\..\\SUB"), 0);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path("SUB"));
    EXPECT_EQ(dosChangeDir("DEEP\\..\\..\\..\\..\\SUB\\.\\DEEP"), 0);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path("SUB/DEEP"));
    EXPECT_EQ(dosChangeDir("\\"), 0);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.root);

    EXPECT_LT(dosOpenRead("..\\OUTSIDE"), 0);
    EXPECT_EQ(dosMakeDir("..\\..\\MADE"), 0);
    EXPECT_TRUE(writeDosFile("..\\SUB\\..\\..\\WRITTEN", "w"));
    EXPECT_TRUE(hostExists(drive.path("MADE")));
    EXPECT_TRUE(hostExists(drive.path("WRITTEN")));
    EXPECT_EQ(dosChangeDir("SUB\\DEEP"), 0);
    EXPECT_TRUE(writeDosFile("..\\..\\..\\UP", "u"));
    EXPECT_TRUE(hostExists(drive.path("UP")));

    std::filesystem::remove(drive.base + "/OUTSIDE");
    EXPECT_TRUE(drive.besideRoot().empty());
}

TEST(DosDrive, RefusedPathsChangeNothing) {
    TempDrive drive;
    std::filesystem::create_directories(drive.path("A/B"));
    writeHostFile(drive.path("A/B/F"), "f");
    const char* refused[] = {
        "A/B", "A\\\\B", "\\\\A", "A\\", "A\\B\\", "", "A\\B/F", "A\x01", "B\x7F",
        // What DOS refuses: several dots, a leading blank, the bytes it keeps out of names.
        "A.B.C", "A\\B.F.", " A", "A\\B\\F..", "A,B", "A|B", "A;B", "A=B", "A[B",
    };
    for (const char* path : refused) {
        EXPECT_LT(dosChangeDir(path), 0) << path;
        EXPECT_LT(dosOpenRead(path), 0) << path;
        EXPECT_LT(dosCreate(path, DOS_ATTR_ARCHIVE), 0) << path;
        EXPECT_LT(dosMakeDir(path), 0) << path;
        EXPECT_EQ(std::string(hostCurrentDir()), drive.root) << path;
    }
    EXPECT_LT(dosChangeDir(nullptr), 0);
    EXPECT_LT(dosOpenRead(nullptr), 0);
    EXPECT_EQ(drive.tree(), "A/ A/B/ A/B/F");
}

TEST(DosDrive, SymbolicLinksAreNotFollowed) {
    TempDrive drive;
    std::filesystem::create_directory(drive.base + "/elsewhere");
    writeHostFile(drive.base + "/elsewhere/TARGET", "outside");
    std::filesystem::create_directory_symlink(drive.base + "/elsewhere", drive.path("LINKDIR"));
    std::filesystem::create_symlink(drive.base + "/elsewhere/TARGET", drive.path("LINKFILE"));
    std::filesystem::create_symlink(drive.base + "/elsewhere/NEW", drive.path("DANGLING"));

    EXPECT_LT(dosChangeDir("LINKDIR"), 0);
    EXPECT_LT(dosOpenRead("LINKDIR\\TARGET"), 0);
    EXPECT_LT(dosCreate("LINKDIR\\NEW", DOS_ATTR_ARCHIVE), 0);
    EXPECT_LT(dosOpenRead("LINKFILE"), 0);
    EXPECT_LT(dosCreate("linkfile", DOS_ATTR_ARCHIVE), 0);
    EXPECT_LT(dosCreate("DANGLING", DOS_ATTR_ARCHIVE), 0);
    EXPECT_LT(dosMakeDir("LINKDIR"), 0);
    EXPECT_EQ(readHostFile(drive.base + "/elsewhere/TARGET"), "outside");
    EXPECT_FALSE(hostExists(drive.base + "/elsewhere/NEW"));
    EXPECT_EQ(std::string(hostCurrentDir()), drive.root);
}

TEST(DosNames, Cp437NamesBecomeUtf8AndBack) {
    TempDrive drive;
    // 0x8E is A with diaeresis, 0x9A U with diaeresis, 0xE1 sharp s, 0xB1 a shade block.
    EXPECT_TRUE(writeDosFile("\x8E" "RGER.TXT", "1"));
    EXPECT_EQ(dosMakeDir("\x9A" "BER"), 0);
    EXPECT_TRUE(writeDosFile("\x9A" "BER\\\xB1.DAT", "2"));
    EXPECT_EQ(readHostFile(drive.path("\xC3\x84RGER.TXT")), "1");
    EXPECT_EQ(readHostFile(drive.path("\xC3\x9C" "BER/\xE2\x96\x92.DAT")), "2");

    // Host names are matched through their code page 437 form, case-insensitively.
    writeHostFile(drive.path("stra\xC3\x9F" "e.txt"), "street");
    std::filesystem::create_directory(drive.path("m\xC3\xBCll"));
    EXPECT_EQ(readDosFile("STRA\xE1" "E.TXT"), "street");
    EXPECT_EQ(readDosFile("\x8E" "rger.txt"), "1");
    EXPECT_EQ(readDosFile("\x84" "RGER.TXT"), "1");   // lower-case a with diaeresis
    EXPECT_EQ(dosChangeDir("M\x9A" "LL"), 0);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path("m\xC3\xBCll"));
    EXPECT_EQ(dosChangeDir("\\\x81" "ber"), 0);       // lower-case u with diaeresis
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path("\xC3\x9C" "BER"));

    // Host names that code page 437 cannot spell are never matched, nor disturbed.
    EXPECT_EQ(dosChangeDir("\\"), 0);
    writeHostFile(drive.path("\xE6\x97\xA5.TXT"), "cjk");
    writeHostFile(drive.path("\xFF.TXT"), "invalid utf-8");
    EXPECT_LT(dosOpenRead("?.TXT"), 0);
    EXPECT_LT(dosOpenRead("\xFF.TXT"), 0);   // code page 437's 0xFF is U+00A0, another name
    EXPECT_TRUE(writeDosFile("\xFF.TXT", "nbsp"));
    EXPECT_EQ(readHostFile(drive.path("\xC2\xA0.TXT")), "nbsp");
    EXPECT_EQ(readHostFile(drive.path("\xFF.TXT")), "invalid utf-8");
}

TEST(DosNames, ExistingEntriesMatchCaseInsensitivelyPreferringExact) {
    TempDrive drive;
    writeHostFile(drive.path("readme.txt"), "lower");
    writeHostFile(drive.path("README.TXT"), "upper");
    writeHostFile(drive.path("Notes.Txt"), "notes");
    std::filesystem::create_directory(drive.path("Games"));

    // DOS asks for names in upper case, so the upper-case entry is the exact one.
    EXPECT_EQ(readDosFile("readme.txt"), "upper");
    EXPECT_EQ(readDosFile("README.TXT"), "upper");
    std::filesystem::remove(drive.path("README.TXT"));
    writeHostFile(drive.path("ReadMe.txt"), "mixed");
    // No exact match: the smallest host name by bytes, whatever the directory order.
    EXPECT_EQ(readDosFile("README.TXT"), "mixed");

    // Replacing or entering takes the existing entry; nothing new appears beside it.
    EXPECT_TRUE(writeDosFile("NOTES.TXT", "replaced"));
    EXPECT_EQ(readHostFile(drive.path("Notes.Txt")), "replaced");
    EXPECT_LT(dosMakeDir("GAMES"), 0);
    EXPECT_EQ(dosChangeDir("GAMES"), 0);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path("Games"));
    // A new entry takes the name DOS makes of it.
    EXPECT_TRUE(writeDosFile("New.File", "n"));
    EXPECT_EQ(drive.tree(), "Games/ Games/NEW.FIL Notes.Txt ReadMe.txt readme.txt");
}

TEST(DosNames, ComponentsBecomeWhatDosMakesOfThem) {
    struct Case {
        const char* name;
        const char* hostName;   // the entry made, under the root
    } cases[] = {
        {"ROCKFALLGAME", "ROCKFALL"},  {"LongExtension.Text", "LONGEXTE.TEX"},
        {"NAME.", "NAME"},             {"ABCDEFGHI.", "ABCDEFGH"},
        {"MY GAME ", "MYGAME"},        {"A B.T X T", "AB.TXT"},
        {".PROFILE", ".PRO"},          {"lower.ext", "LOWER.EXT"},
        {"t~1", "T~1"},                {"caf\x82", "CAF\xC3\x89"},   // e acute becomes E acute
    };
    for (const Case& c : cases) {
        TempDrive drive;
        EXPECT_EQ(dosMakeDir(c.name), 0) << c.name;
        EXPECT_EQ(drive.tree(), std::string(c.hostName) + "/") << c.name;
        EXPECT_EQ(dosChangeDir(c.name), 0) << c.name;
        EXPECT_TRUE(writeDosFile(c.name, "f")) << c.name;
        EXPECT_EQ(readHostFile(drive.path(std::string(c.hostName) + "/" + c.hostName)), "f")
            << c.name;
    }
}

TEST(DosNames, ANameCutToAnExistingEntryIsThatEntry) {
    TempDrive drive;
    EXPECT_EQ(dosMakeDir("ROCKFALLGAME"), 0);
    EXPECT_LT(dosMakeDir("ROCKFALLDEMO"), 0);
    EXPECT_EQ(dosChangeDir("ROCKFALLDEMO"), 0);
    EXPECT_TRUE(writeDosFile("README.TEXT", "1"));
    EXPECT_EQ(readDosFile("readme.texts"), "1");
    EXPECT_EQ(drive.tree(), "ROCKFALL/ ROCKFALL/README.TEX");
    // Each dot after the second goes one more level up.
    EXPECT_EQ(dosChangeDir("\\ROCKFALL\\..."), 0);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.root);
}

TEST(DosNames, LongerHostNamesMatchWhenOnlyOneIsCutToTheName) {
    TempDrive drive;
    std::filesystem::create_directory(drive.path("RockfallGame"));
    writeHostFile(drive.path("readme.first"), "first");
    writeHostFile(drive.path("a.b.c"), "dots");

    EXPECT_EQ(dosChangeDir("ROCKFALLGAME"), 0);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path("RockfallGame"));
    EXPECT_EQ(dosChangeDir("\\"), 0);
    EXPECT_LT(dosMakeDir("ROCKFALL"), 0);   // taken by the longer name
    EXPECT_EQ(readDosFile("README.FIR"), "first");
    EXPECT_TRUE(writeDosFile("readme.firsts", "replaced"));
    EXPECT_EQ(readHostFile(drive.path("readme.first")), "replaced");
    EXPECT_LT(dosOpenRead("A.B"), 0);   // DOS has no name for a.b.c

    // Two longer names cut to the same name: DOS could name neither, so neither is matched.
    std::filesystem::create_directory(drive.path("RockfallDemo"));
    EXPECT_LT(dosChangeDir("ROCKFALL"), 0);
    EXPECT_EQ(dosMakeDir("ROCKFALL"), 0);
    EXPECT_EQ(dosChangeDir("ROCKFALLGAME"), 0);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path("ROCKFALL"));
    // A name that is 8.3 as it stands wins over longer ones.
    EXPECT_EQ(drive.tree(), "ROCKFALL/ RockfallDemo/ RockfallGame/ a.b.c readme.first");
}

TEST(DosFiles, CreateTruncatesAndKeepsTheMode) {
    TempDrive drive;
    writeHostFile(drive.path("DATA.BIN"), "abcdef");
    chmod(drive.path("DATA.BIN").c_str(), 0604);
    int16_t handle = dosCreate("data.bin", DOS_ATTR_ARCHIVE);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(dosFileLength(handle), 0);
    EXPECT_EQ(dosWrite(handle, "xy", 2), 2);
    EXPECT_EQ(dosClose(handle), 0);
    EXPECT_EQ(readHostFile(drive.path("DATA.BIN")), "xy");
    EXPECT_EQ(hostMode(drive.path("DATA.BIN")), 0604u);

    std::filesystem::create_directory(drive.path("ADIR"));
    EXPECT_LT(dosCreate("ADIR", DOS_ATTR_ARCHIVE), 0);
    EXPECT_LT(dosOpenRead("ADIR"), 0);
}

TEST(DosFiles, NewFilesGetModesByTheirNames) {
    struct Case {
        const char* name;
        mode_t mode;
        const char* hostName;
    } cases[] = {
        {"README.TXT", 0644, "README.TXT"}, {"SETUP.EXE", 0755, "SETUP.EXE"},
        {"run.com", 0755, "RUN.COM"},       {"Go.Bat", 0755, "GO.BAT"},
        {"EXE", 0644, "EXE"},               {"A.TEXE", 0644, "A.TEX"},
        {"XEXE", 0644, "XEXE"},             {"CONFIG.EXE", 0755, "CONFIG.EXE"},
        // The mode goes by the name DOS makes: the extension cut to 3.
        {"SETUP.EXEC", 0755, "SETUP.EXE"},
    };
    TempDrive drive;
    mode_t saved = umask(022);
    for (const Case& c : cases) {
        EXPECT_TRUE(writeDosFile(c.name, "")) << c.name;
        EXPECT_EQ(hostMode(drive.path(c.hostName)), c.mode) << c.name;
    }
    umask(077);
    EXPECT_TRUE(writeDosFile("PRIVATE.EXE", ""));
    EXPECT_EQ(hostMode(drive.path("PRIVATE.EXE")), 0700u);
    umask(saved);
}

TEST(DosFiles, ReadWriteSeekTellAndLength) {
    TempDrive drive;
    int16_t handle = dosCreate("FILE.DAT", DOS_ATTR_ARCHIVE);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(dosWrite(handle, "0123456789", 10), 10);
    EXPECT_EQ(dosTell(handle), 10);
    EXPECT_EQ(dosSeek(handle, 4), 4);
    EXPECT_EQ(dosFileLength(handle), 10);
    EXPECT_EQ(dosTell(handle), 4);   // the length leaves the position alone
    EXPECT_EQ(dosWrite(handle, "ab", 2), 2);
    EXPECT_EQ(dosClose(handle), 0);
    EXPECT_LT(dosClose(handle), 0);

    handle = dosOpenRead("file.dat");
    ASSERT_GT(handle, 0);
    char buffer[32] = {};
    EXPECT_EQ(dosRead(handle, buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123ab6789");
    EXPECT_EQ(dosRead(handle, buffer, sizeof buffer), 0);
    EXPECT_EQ(dosSeek(handle, 8), 8);
    EXPECT_EQ(dosRead(handle, buffer, sizeof buffer), 2);
    EXPECT_LT(dosWrite(handle, "no", 2), 0);   // opened for reading only
    EXPECT_EQ(dosClose(handle), 0);

    for (int16_t bad : {0, -1, 21, 99}) {
        EXPECT_LT(dosRead(bad, buffer, 1), 0) << bad;
        EXPECT_LT(dosWrite(bad, buffer, 1), 0) << bad;
        EXPECT_LT(dosTell(bad), 0) << bad;
        EXPECT_LT(dosFileLength(bad), 0) << bad;
        EXPECT_LT(dosClose(bad), 0) << bad;
    }
    EXPECT_LT(dosOpenRead("MISSING"), 0);
}

TEST(DosFiles, HandlesRunOutAndComeBack) {
    TempDrive drive;
    writeHostFile(drive.path("F"), "f");
    std::vector<int16_t> open;
    int16_t handle;
    while ((handle = dosOpenRead("F")) > 0 && open.size() < 100) {
        open.push_back(handle);
    }
    EXPECT_GE(open.size(), 15u);   // DOS leaves a program at least 15 of FILES=20
    EXPECT_LT(open.size(), 100u);
    EXPECT_EQ(dosClose(open.back()), 0);
    EXPECT_GT(dosOpenRead("F"), 0);
    hostDosReset(drive.root.c_str());   // closes every handle
    EXPECT_LT(dosClose(open.front()), 0);
    EXPECT_GT(dosOpenRead("F"), 0);
}

// Runs with the local time zone three hours east of UTC, so that a UTC reading shows.
struct EastTimeZone {
    std::string saved;
    bool had;
    EastTimeZone() {
        const char* tz = getenv("TZ");
        had = tz != nullptr;
        saved = had ? tz : "";
        setenv("TZ", "XST-3", 1);
        tzset();
    }
    ~EastTimeZone() {
        if (had) {
            setenv("TZ", saved.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
};

time_t hostModified(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mtime : -1;
}

uint16_t dosDate(int year, int month, int day) {
    return (uint16_t)(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t dosTime(int hour, int minute, int second) {
    return (uint16_t)((hour << 11) | (minute << 5) | (second / 2));
}

TEST(DosFiles, FileTimeIsLocalAndKeptOnClose) {
    struct Case {
        int year, month, day, hour, minute, second;
    } cases[] = {
        {2001, 7, 4, 13, 45, 30},
        {1980, 1, 1, 0, 0, 0},
        {1999, 12, 31, 23, 59, 58},
        {2107, 12, 31, 23, 59, 58},
    };
    TempDrive drive;
    EastTimeZone zone;
    for (const Case& c : cases) {
        int16_t handle = dosCreate("DATED.TXT", DOS_ATTR_ARCHIVE);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(dosWrite(handle, "before", 6), 6);
        EXPECT_EQ(dosSetFileTime(handle, dosTime(c.hour, c.minute, c.second),
                                 dosDate(c.year, c.month, c.day)),
                  0);
        EXPECT_EQ(dosWrite(handle, "after", 5), 5);   // a late write must not win
        EXPECT_EQ(dosClose(handle), 0);
        struct tm utc = {};
        utc.tm_year = c.year - 1900;
        utc.tm_mon = c.month - 1;
        utc.tm_mday = c.day;
        utc.tm_hour = c.hour;
        utc.tm_min = c.minute;
        utc.tm_sec = c.second;
        EXPECT_EQ(hostModified(drive.path("DATED.TXT")), timegm(&utc) - 3 * 3600)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(DosFiles, ImpossibleFileTimesAreRefused) {
    TempDrive drive;
    EastTimeZone zone;
    struct Case {
        uint16_t time, date;
    } cases[] = {
        {dosTime(12, 0, 0), (uint16_t)((21 << 9) | (13 << 5) | 1)},   // month 13
        {dosTime(12, 0, 0), (uint16_t)((21 << 9) | (0 << 5) | 1)},    // month 0
        {dosTime(12, 0, 0), (uint16_t)((21 << 9) | (5 << 5) | 0)},    // day 0
        {(uint16_t)(24 << 11), dosDate(2001, 1, 1)},                  // hour 24
        {(uint16_t)(60 << 5), dosDate(2001, 1, 1)},                   // minute 60
        {(uint16_t)30, dosDate(2001, 1, 1)},                          // second 60
    };
    for (const Case& c : cases) {
        int16_t handle = dosCreate("ODD.TXT", DOS_ATTR_ARCHIVE);
        ASSERT_GT(handle, 0);
        time_t before = time(nullptr);
        EXPECT_LT(dosSetFileTime(handle, c.time, c.date), 0) << c.time << " " << c.date;
        EXPECT_EQ(dosClose(handle), 0);
        EXPECT_GE(hostModified(drive.path("ODD.TXT")), before - 5);
    }
}

TEST(DosDiskFree, ReportsClustersOf32KbAtMost65535) {
    TempDrive drive;
    struct statvfs fs;
    ASSERT_EQ(statvfs(drive.root.c_str(), &fs), 0);
    uint64_t before = std::min<uint64_t>((uint64_t)fs.f_bavail * fs.f_frsize / 32768, 65535);
    uint16_t clusters = 0, sectors = 0, bytes = 0;
    ASSERT_EQ(dosDiskFree(0, &clusters, &sectors, &bytes), 0);
    ASSERT_EQ(statvfs(drive.root.c_str(), &fs), 0);
    uint64_t after = std::min<uint64_t>((uint64_t)fs.f_bavail * fs.f_frsize / 32768, 65535);
    EXPECT_EQ(sectors, 64);
    EXPECT_EQ(bytes, 512);
    // Other processes may write meanwhile; the figure lies between the two readings.
    EXPECT_LE(clusters, std::max(before, after) + 1);
    EXPECT_GE(clusters + 1, std::min(before, after));

    struct Case {
        int32_t clusters;
        uint16_t sectors, bytes;
        uint16_t reported;
    } cases[] = {{100, 8, 1024, 100}, {0, 64, 512, 0}, {65535, 64, 512, 65535},
                 {70000, 64, 512, 65535}};
    for (const Case& c : cases) {
        hostSetDiskFree(c.clusters, c.sectors, c.bytes);
        ASSERT_EQ(dosDiskFree(3, &clusters, &sectors, &bytes), 0);
        EXPECT_EQ(clusters, c.reported) << c.clusters;
        EXPECT_EQ(sectors, c.sectors) << c.clusters;
        EXPECT_EQ(bytes, c.bytes) << c.clusters;
    }
    hostSetDiskFree(-1, 0, 0);
    ASSERT_EQ(dosDiskFree(0, &clusters, &sectors, &bytes), 0);
    EXPECT_EQ(sectors, 64);
}

TEST(DosFaults, TheNthCallOfAnOperationFails) {
    TempDrive drive;
    writeHostFile(drive.path("IN"), "input");
    std::filesystem::create_directory(drive.path("DIR"));
    char buffer[8];
    uint16_t a, b, c;
    int16_t reader = dosOpenRead("IN");
    ASSERT_GT(reader, 0);
    struct Case {
        int op;
        const char* name;
        std::function<bool()> call;   // true when the call succeeded
    } cases[] = {
        {HOST_OP_OPEN_READ, "open", [] {
             int16_t h = dosOpenRead("IN");
             return h > 0 && dosClose(h) == 0;
         }},
        {HOST_OP_READ, "read", [&] { return dosSeek(reader, 0) == 0 && dosRead(reader, buffer, 2) == 2; }},
        {HOST_OP_WRITE, "write", [] { return writeDosFile("OUT", "xyz"); }},
        {HOST_OP_CREATE, "create", [] { return writeDosFile("NEW", ""); }},
        {HOST_OP_CLOSE, "close", [] {
             int16_t h = dosOpenRead("IN");
             return dosClose(h) == 0;
         }},
        {HOST_OP_SET_TIME, "set time", [] {
             int16_t h = dosCreate("T", DOS_ATTR_ARCHIVE);
             bool set = dosSetFileTime(h, 0, dosDate(1990, 1, 1)) == 0;
             return dosClose(h) == 0 && set;
         }},
        {HOST_OP_CHANGE_DIR, "change dir", [] { return dosChangeDir("\\DIR") == 0; }},
        {HOST_OP_MAKE_DIR, "make dir", [&] {
             bool made = dosMakeDir("\\MADE") == 0;
             std::filesystem::remove(drive.path("MADE"));
             return made;
         }},
        {HOST_OP_DISK_FREE, "disk free", [&] { return dosDiskFree(0, &a, &b, &c) == 0; }},
    };
    for (const Case& test : cases) {
        hostFailCall(test.op, 3);
        EXPECT_TRUE(test.call()) << test.name << " 1st";
        EXPECT_TRUE(test.call()) << test.name << " 2nd";
        EXPECT_FALSE(test.call()) << test.name << " 3rd";
        EXPECT_TRUE(test.call()) << test.name << " 4th";
        hostFailCall(test.op, 1);
        hostFailCall(test.op, 0);
        EXPECT_TRUE(test.call()) << test.name << " cancelled";
        hostFailCall(test.op, 1);
        hostDosReset(drive.root.c_str());
        reader = dosOpenRead("IN");
        EXPECT_TRUE(test.call()) << test.name << " after reset";
    }
    EXPECT_EQ(readHostFile(drive.path("OUT")), "xyz");
}

TEST(DosFaults, WritesComeBackShortAsOnAFullDisk) {
    TempDrive drive;
    int16_t handle = dosCreate("FULL", DOS_ATTR_ARCHIVE);
    ASSERT_GT(handle, 0);
    hostShortWriteAfter(5);
    EXPECT_EQ(dosWrite(handle, "abc", 3), 3);
    EXPECT_EQ(dosWrite(handle, "defg", 4), 2);
    EXPECT_EQ(dosWrite(handle, "h", 1), -1);   // nothing written at all
    EXPECT_EQ(dosFileLength(handle), 5);
    hostShortWriteAfter(-1);
    EXPECT_EQ(dosWrite(handle, "ij", 2), 2);
    hostShortWriteAfter(0);
    hostDosReset(drive.root.c_str());
    EXPECT_EQ(readHostFile(drive.path("FULL")), "abcdeij");
    handle = dosCreate("AFTER", DOS_ATTR_ARCHIVE);
    EXPECT_EQ(dosWrite(handle, "ok", 2), 2);
    EXPECT_EQ(dosClose(handle), 0);
}

TEST(DosFaults, AFailingWriteWritesNothing) {
    TempDrive drive;
    int16_t handle = dosCreate("W", DOS_ATTR_ARCHIVE);
    hostFailCall(HOST_OP_WRITE, 2);
    EXPECT_EQ(dosWrite(handle, "12", 2), 2);
    EXPECT_EQ(dosWrite(handle, "34", 2), -1);
    EXPECT_EQ(dosWrite(handle, "56", 2), 2);
    EXPECT_EQ(dosClose(handle), 0);
    EXPECT_EQ(readHostFile(drive.path("W")), "1256");
}

TEST(DosMakeDir, MakesOneNewLevel) {
    TempDrive drive;
    writeHostFile(drive.path("TAKEN"), "");
    EXPECT_EQ(dosMakeDir("ONE"), 0);
    EXPECT_LT(dosMakeDir("one"), 0);
    EXPECT_LT(dosMakeDir("TAKEN"), 0);
    EXPECT_LT(dosMakeDir("MISSING\\TWO"), 0);
    EXPECT_EQ(dosMakeDir("ONE\\TWO"), 0);
    EXPECT_EQ(dosMakeDir("\\ONE\\TWO\\Three"), 0);
    EXPECT_LT(dosMakeDir("\\"), 0);
    EXPECT_LT(dosMakeDir(".."), 0);
    EXPECT_LT(dosMakeDir("..."), 0);
    EXPECT_EQ(drive.tree(), "ONE/ ONE/TWO/ ONE/TWO/THREE/ TAKEN");
}

}  // namespace
