// File extraction: files written with their dates, the progress list, Esc between files, and
// every way a file or the archive can fail, with nothing written outside the target.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <time.h>
#include <utime.h>

#include <functional>

#include "archive/byte_order.h"
#include "archive/handle_source.h"
#include "common/dos_time.h"
#include "dialogs/screen_layout.h"
#include "driver/file_extraction.h"
#include "driver/run_state.h"
#include "archive_builder.h"
#include "host_files.h"
#include "lzw_test_data.h"
#include "extraction_run.h"
#include "temp_drive.h"
#include "platform/console.h"
#include "platform/host/test_device.h"
#include "target_dir/file_crc32.h"
#include "test_support.h"

namespace {

// The host time that a DOS packed time and date stand for, in local time.
time_t hostTimeOf(uint16_t time, uint16_t date) {
    return timeFromDosStamp(DosStamp{time, date});
}

time_t hostModified(const std::string& path) {
    // Zeroed because the result of stat is not checked: a missing file then yields time 0, in
    // 1970, which no DOS date can equal since those begin in 1980, so a comparison fails cleanly.
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mtime;
}

// The window row on which the last progress line stands (the cursor is below it).
std::string lastLine() {
    return dialogRowText(conWhereY() - 1);
}

bool startsWith(const std::string& text, const std::string& start) {
    // compare clamps the range to what text holds, so a text shorter than start simply compares
    // unequal; an empty start matches every text.
    return text.compare(0, start.size(), start) == 0;
}

// Four lines of text leave the cursor on row 5, and it must still be there afterwards: an archive
// holding nothing but its end record draws no progress line, and the cursor advances by exactly
// that one record.
TEST(Extraction, NoFilesWritesNothing) {
    ExtractionRun run;
    run.archive.addEnd();
    run.writeInstallingText(4);
    EXPECT_TRUE(run.run());
    EXPECT_EQ(conWhereX(), 1);
    EXPECT_EQ(conWhereY(), 5);
    EXPECT_EQ(run.cursor.offset, (uint32_t)FILE_RECORD_SIZE);
    EXPECT_EQ(listHostDir(run.target("")), Names{});
    EXPECT_EQ(run.failure.kind, RUN_FAILURE_NONE);
    run.expectNothingOutsideTarget();
}

// Sizes sit on and around the 16384-byte transfer buffer. 50000 bytes are three full buffers plus
// 848 bytes, so four writes; stored, that is also four data reads, which with the file's record
// and the end record makes six. Compressed chunks vary in length, so their read count is given as
// -1 and not checked.
TEST(Extraction, FilesAreWrittenWholeThroughTheTransferBufferWithTheirDates) {
    struct Case {
        const char* what;
        bool compressed;
        size_t size;
        int reads;    // archive reads of a stored file: its record, its data, the end record
        int writes;
    };
    const Case cases[] = {
        {"stored, 1 byte", false, 1, 3, 1},
        {"stored, one full buffer", false, 16384, 3, 1},
        {"stored, one byte over a buffer", false, 16385, 4, 2},
        {"stored, several buffers", false, 50000, 6, 4},
        {"compressed, one chunk", true, 16384, -1, 1},
        {"compressed, second chunk of one byte", true, 16385, -1, 2},
        {"compressed, several chunks", true, 50000, -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractionRun run;
        // Compressible in parts and random in others, so that chunks differ in length.
        std::vector<uint8_t> data = randomBytes(c.size, (unsigned)c.size);
        // Overwriting every third byte gives the compressor repetition while the other two thirds
        // stay random.
        for (size_t i = 0; i < c.size; i += 3) {
            data[i] = 'A';
        }
        // The packed time 0x645C holds 12 in its top five bits, 34 in the next six and 28
        // two-second units in the last five, which is 12:34:56. The seconds are even, so the stamp
        // converts without rounding and can be compared exactly.
        if (c.compressed) {
            run.archive.addCompressed("FILE.DAT", data, 0x645C, 0x5A21);
        } else {
            run.archive.addStored("FILE.DAT", data, 0x645C, 0x5A21);
        }
        run.archive.addEnd();
        // Opened apart from the extraction, so that writing and opening the archive are over
        // before the counters below exist and only the calls made by extractFiles are counted.
        run.open();
        {
            CallCounter writes(HOST_OP_WRITE, c.writes);
            CallCounter reads(HOST_OP_READ, c.reads);
            EXPECT_TRUE(extractFiles(&run.cursor, &run.failure));
            EXPECT_TRUE(writes.callsWereExactly("\\ARCHIVE.BIN"));
            if (c.reads >= 0) {
                EXPECT_TRUE(reads.callsWereExactly("\\ARCHIVE.BIN"));
            }
            hostFailCall(HOST_OP_READ, 0);
        }
        // The cursor ends at the archive's full length, which means the end record was consumed
        // too and no byte was left over or read twice.
        EXPECT_EQ(run.cursor.offset, (uint32_t)run.archive.bytes.size());
        EXPECT_EQ(readHostBytes(run.target("FILE.DAT")), data);
        EXPECT_EQ(hostModified(run.target("FILE.DAT")), hostTimeOf(0x645C, 0x5A21));
        EXPECT_TRUE(startsWith(lastLine(), "  FILE.DAT [ok]  ")) << lastLine();
        EXPECT_EQ(run.failure.kind, RUN_FAILURE_NONE);
        run.expectNothingOutsideTarget();
    }
}

TEST(Extraction, ExistingFileIsReplacedAndDatedAnew) {
    ExtractionRun run;
    // The earlier file is longer than the new one, 5000 bytes against 10, so a file overwritten in
    // place without being shortened would show its old tail in the comparison below.
    writeHostBytes(run.target("README.TXT"), std::vector<uint8_t>(5000, 'z'));
    utimbuf old{hostTimeOf(0, 0x2A21), hostTimeOf(0, 0x2A21)};   // 2001
    utime(run.target("README.TXT").c_str(), &old);
    std::vector<uint8_t> data(10, 'n');
    run.archive.addStored("README.TXT", data, 0x0820, 0x5B4F);
    run.archive.addEnd();
    EXPECT_TRUE(run.run());
    EXPECT_EQ(readHostBytes(run.target("README.TXT")), data);
    EXPECT_EQ(hostModified(run.target("README.TXT")), hostTimeOf(0x0820, 0x5B4F));
}

// Checks the poll between files: it takes waiting codes one at a time until the queue is empty or
// an Esc (27) turns up. With 65, 0, 75, 27 all four are taken and extraction stops after A.TXT;
// with 27, 65, 13 the first code already stops it, so two stay in the queue.
TEST(Extraction, WaitingKeysBetweenFiles) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        bool completed;
        Names written;
        size_t keysLeft;
    };
    const Case cases[] = {
        {"other codes are dropped", {65, 13, 32}, true, {"A.TXT", "B.TXT", "C.TXT"}, 0},
        {"both codes of an extended key are dropped", {0, 59, 0, 72}, true,
         {"A.TXT", "B.TXT", "C.TXT"}, 0},
        {"Esc after other codes", {65, 0, 75, 27}, false, {"A.TXT"}, 0},
        {"codes after the Esc stay waiting", {27, 65, 13}, false, {"A.TXT"}, 2},
        {"an extended key's scan code is compared by itself", {0, 27}, false, {"A.TXT"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractionRun run;
        run.archive.addStored("A.TXT", std::vector<uint8_t>(100, 'a'));
        run.archive.addStored("B.TXT", std::vector<uint8_t>(200, 'b'));
        run.archive.addStored("C.TXT", std::vector<uint8_t>(300, 'c'));
        run.archive.addEnd();
        // The keys wait before the first file is begun, yet A.TXT is expected in every case: the
        // poll comes after a file, not before it.
        pushTestKeys(c.keys.data(), c.keys.size());
        EXPECT_EQ(run.run(), c.completed);
        EXPECT_EQ(listHostDir(run.target("")), c.written);
        EXPECT_EQ(testKeysLeft(), c.keysLeft);
        EXPECT_EQ(readHostBytes(run.target("A.TXT")), std::vector<uint8_t>(100, 'a'));
        // Stopping by Esc makes extractFiles return false just as a failure does; only the failure
        // kind, still RUN_FAILURE_NONE, lets a caller tell the two apart.
        EXPECT_EQ(run.failure.kind, RUN_FAILURE_NONE);
    }
}

// LAST.DAT needs two buffers (16384 and 3616 bytes), so an Esc honoured between chunks would leave
// it cut or missing. It must be whole and dated, with extraction stopping even though only the end
// record remains.
TEST(Extraction, EscDuringTheLastFileStopsBeforeTheEndRecord) {
    ExtractionRun run;
    std::vector<uint8_t> data = randomBytes(20000, 9);
    run.archive.addStored("LAST.DAT", data, 0x645C, 0x5A21);
    run.archive.addEnd();
    pushTestKey(27);   // typed while the file is copied: waiting at the poll after it
    EXPECT_FALSE(run.run());
    EXPECT_EQ(readHostBytes(run.target("LAST.DAT")), data);
    EXPECT_EQ(hostModified(run.target("LAST.DAT")), hostTimeOf(0x645C, 0x5A21));
    // The offset covers the record and its data but not the end record, so the archive was not
    // read any further after the Esc.
    EXPECT_EQ(run.cursor.offset, (uint32_t)(FILE_RECORD_SIZE + data.size()));
    EXPECT_EQ(run.failure.kind, RUN_FAILURE_NONE);
}

// What the window's rows hold by the rule of the progress list: each line is written over the
// row at the cursor; a line end below row 15 scrolls the whole window; a line end on row 12 moves
// rows 6 to 15 up onto rows 5 to 14 and puts the cursor on row 11.
struct ListModel {
    // Sixteen entries let the window rows 1 to 15 be used directly as indexes; entry 0 is never
    // shown. Each row is kept at the full width of 50, so it compares equal to a row read from the
    // screen.
    std::vector<std::string> rows = std::vector<std::string>(16, std::string(50, ' '));
    int cursorRow = 1;

    // Only the cells under the text change, so anything longer that stood on the row before stays
    // visible to the right of it, as on a real screen.
    void write(const std::string& text) { rows[cursorRow].replace(0, text.size(), text); }
    void lineEnd() {
        if (++cursorRow > 15) {
            // Removing entry 1 rather than entry 0 scrolls the visible rows and keeps the indexes
            // aligned; the blank row pushed at the end restores the count of sixteen.
            rows.erase(rows.begin() + 1);
            rows.push_back(std::string(50, ' '));
            cursorRow = 15;
        }
    }
    void fileLine(const std::string& name) {
        write("  " + name + " [ok]");
        lineEnd();
        // Tested only after a file's line, never after the installing text, and only for exactly
        // row 12. A list that begins on row 12 or lower steps past it to 13 and from then on can
        // only scroll at row 15.
        if (cursorRow == 12) {
            // Runs upwards because each row takes its text from the one below; in the other
            // direction row 15 would be copied into all of them.
            for (int row = 5; row <= 14; ++row) {
                rows[row] = rows[row + 1];
            }
            cursorRow = 11;
        }
    }
};

TEST(Extraction, ProgressListMovesUpUnderTheInstallingText) {
    struct Case {
        int textLines;
        int files;
    };
    // With 4 lines the list starts on row 5 and first moves at its 7th file; with none it starts
    // on row 1, moves from the 11th file on, and the first four file lines stay put. With 10 lines
    // the very first file triggers a move, which carries installing text away. With 11 or 13 lines
    // the list starts below the trigger row and the whole window scrolls instead.
    const Case cases[] = {{4, 7}, {4, 12}, {0, 14}, {10, 5}, {11, 9}, {13, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textLines << " lines of text, " << c.files
                                        << " files");
        ExtractionRun run;
        ListModel model;
        run.writeInstallingText(c.textLines);
        for (int i = 1; i <= c.textLines; ++i) {
            model.write("Installing line " + std::to_string(i));
            model.lineEnd();
        }
        for (int i = 1; i <= c.files; ++i) {
            char name[24];
            snprintf(name, sizeof name, "FILE%02d.DAT", i);
            run.archive.addStored(name, std::vector<uint8_t>(10, (uint8_t)i));
            // The model is advanced while the archive is still being built; the real extraction
            // runs afterwards, and only the final states of the two are compared.
            model.fileLine(name);
        }
        run.archive.addEnd();
        EXPECT_TRUE(run.run());
        for (int row = 1; row <= 15; ++row) {
            EXPECT_EQ(dialogRowText(row), model.rows[row]) << "window row " << row;
        }
        EXPECT_EQ(conWhereY(), model.cursorRow);
        EXPECT_EQ(conWhereX(), 1);
    }
}

// A check with fixed numbers, independent of ListModel. F1 to F7 fill rows 5 to 11; the line end
// after F7 reaches row 12, so the list moves up and F2 stands on row 5. F8 is then written on row
// 11 and causes a second move, leaving F3 on row 5 and F8 on row 10.
TEST(Extraction, FirstMoveOfTheListComesAfterTheSeventhFile) {
    ExtractionRun run;
    run.writeInstallingText(4);
    for (int i = 1; i <= 8; ++i) {
        run.archive.addStored("F" + std::to_string(i), std::vector<uint8_t>(1, 'x'));
    }
    run.archive.addEnd();
    EXPECT_TRUE(run.run());
    EXPECT_TRUE(startsWith(dialogRowText(4), "Installing line 4"));
    EXPECT_TRUE(startsWith(dialogRowText(5), "  F3 [ok]"));   // F1 and F2 climbed away
    EXPECT_TRUE(startsWith(dialogRowText(10), "  F8 [ok]"));
    EXPECT_EQ(conWhereY(), 11);
}

// A failed file's line, its beep and the wait for Enter or Esc (keys typed before are dropped,
// so the scripted queue runs dry in the wait).
void expectFailedLine(const ExtractionRun& run, const std::string& shownName) {
    // The space before the bracket is drawn even for an empty name, so that line begins with three
    // spaces.
    EXPECT_TRUE(startsWith(lastLine(), "  " + shownName + " [failed]")) << lastLine();
    EXPECT_TRUE(run.sawEvent(TEST_EVENT_BELL));
    // Guards the index below, which would wrap around with no events recorded. An ASSERT leaves
    // only this helper; the calling test goes on.
    ASSERT_GT(testEventCount(), 0u);
    EXPECT_EQ(testEvents()[testEventCount() - 1].kind, TEST_EVENT_NO_KEYS);
}

// One way to fail, run by runFailureCase: build fills the archive, arm then prepares the target or
// a fault. The entries of left must be in the order of a directory listing, because the names are
// compared as a list; a directory counts as size 0.
struct FailureCase {
    const char* what;
    std::function<void(ArchiveBuilder&)> build;
    std::function<bool(ExtractionRun&)> arm;   // false: not possible here, skip the case
    const char* failedName;                     // nullptr: a damaged archive, no line
    int16_t failure;
    const char* reason;
    std::vector<std::pair<std::string, size_t>> left;   // what the target holds afterwards
};

void runFailureCase(const FailureCase& c) {
    SCOPED_TRACE(c.what);
    ExtractionRun run;
    c.build(run.archive);
    if (!c.arm(run)) {
        std::cout << "[ skipped  ] " << c.what << "\n";
        return;
    }
    pushTestKey(13);   // typed before the failure shows: must not answer it
    EXPECT_FALSE(run.run());
    // Lifts the write limit a case may have set, so that it does not carry over into the next
    // case.
    hostShortWriteAfter(-1);
    EXPECT_EQ(run.failure.kind, c.failure);
    // Only a part of the message is looked for here; that it begins with the file's name is
    // checked separately, since a damaged archive has no name to give.
    EXPECT_NE(strstr(run.failure.text, c.reason), nullptr) << run.failure.text;
    if (c.failedName != nullptr) {
        EXPECT_TRUE(startsWith(run.failure.text, std::string(c.failedName) + ": "))
            << run.failure.text;
        expectFailedLine(run, c.failedName);
    } else {
        // A damaged archive is reported through the failure state alone: extraction neither beeps
        // nor waits for a key itself.
        EXPECT_FALSE(run.sawEvent(TEST_EVENT_BELL));
        EXPECT_FALSE(run.sawEvent(TEST_EVENT_NO_KEYS));
    }
    Names names;
    for (const auto& [name, size] : c.left) {
        names.push_back(name);
        EXPECT_EQ(readHostBytes(run.target(name)).size(), size) << name;
    }
    // The whole listing is compared, so a leftover temporary file or a file extracted after the
    // failure is caught as well as a missing one.
    EXPECT_EQ(listHostDir(run.target("")), names);
    run.expectNothingOutsideTarget();
}

// The three sizes differ, so the sizes expected afterwards also show that each name holds its own
// data.
void threeFiles(ArchiveBuilder& archive) {
    archive.addStored("A.DAT", bytesOf(100, 'a'));
    archive.addStored("B.DAT", bytesOf(200, 'b'));
    archive.addStored("C.DAT", bytesOf(300, 'c'));
    archive.addEnd();
}

// For cases in which the damage is already in the archive's bytes.
bool nothingToArm(ExtractionRun&) {
    return true;
}

TEST(ExtractionFailure, FilesThatCannotBeWritten) {
    const FailureCase cases[] = {
        {"a directory stands under the name", threeFiles,
         [](ExtractionRun& run) { return mkdir(run.target("B.DAT").c_str(), 0755) == 0; },
         "B.DAT", RUN_FAILURE_FILE, "cannot be created", {{"A.DAT", 100}, {"B.DAT", 0}}},
        {"a read-only file stands under the name", threeFiles,
         [](ExtractionRun& run) {
             // These five bytes are the size expected afterwards: the read-only file must survive
             // with its old content.
             writeHostFile(run.target("B.DAT"), "old b");
             return chmod(run.target("B.DAT").c_str(), 0444) == 0;
         },
         "B.DAT", RUN_FAILURE_FILE, "cannot be created", {{"A.DAT", 100}, {"B.DAT", 5}}},
        {"the directory refuses new files", threeFiles,
         [](ExtractionRun& run) {
             // Permission bits do not hold root back, so as root the target is covered by a
             // read-only tmpfs instead; where mounting is refused, arm returns false and the case
             // is skipped.
             if (geteuid() != 0) {
                 return chmod(run.target("").c_str(), 0555) == 0;
             }
             return run.mountTarget("size=64k", MS_RDONLY);
         },
         "A.DAT", RUN_FAILURE_FILE, "cannot be created", {}},
        {"the complete file cannot take its name", threeFiles,
         [](ExtractionRun&) {
             // Each finished file takes its name with one replace call, so the third call belongs
             // to C.DAT while A.DAT and B.DAT get through.
             hostFailCall(HOST_OP_REPLACE, 3);
             return true;
         },
         "C.DAT", RUN_FAILURE_FILE, "cannot be created", {{"A.DAT", 100}, {"B.DAT", 200}}},
        {"short writes of stored data (disk full)",
         [](ArchiveBuilder& archive) {
             archive.addStored("BIG.DAT", randomBytes(40000, 1));
             archive.addEnd();
         },
         [](ExtractionRun&) {
             // The first 16384-byte buffer fits, and the second is cut after 3616 bytes. The part
             // already written must not remain in the target.
             hostShortWriteAfter(20000);
             return true;
         },
         "BIG.DAT", RUN_FAILURE_FILE, "cannot be written completely", {}},
        {"short writes of compressed data (disk full)",
         [](ArchiveBuilder& archive) {
             archive.addStored("A.DAT", bytesOf(100, 'a'));
             archive.addCompressed("BIG.DAT", bytesOf(40000, 'x'));
             archive.addEnd();
         },
         [](ExtractionRun&) {
             // The limit runs across files: 100 bytes go to A.DAT and 20000 are left for BIG.DAT.
             // Its 40000 equal bytes compress to far less than that, so the limit is reached only
             // by the decoded output.
             hostShortWriteAfter(20100);
             return true;
         },
         "BIG.DAT", RUN_FAILURE_FILE, "cannot be written completely", {{"A.DAT", 100}}},
        {"archive cut inside stored data",
         [](ArchiveBuilder& archive) {
             archive.addStored("A.DAT", bytesOf(100, 'a'));
             archive.addStored("CUT.DAT", randomBytes(30000, 4));
             // Of the 30000 bytes 20000 remain: one full buffer reads whole, then 3616 bytes
             // arrive where 13616 are due.
             archive.bytes.resize(archive.bytes.size() - 10000);
         },
         nothingToArm, "CUT.DAT", RUN_FAILURE_FILE, "the archive ends inside its data",
         {{"A.DAT", 100}}},
        {"archive cut inside compressed data",
         [](ArchiveBuilder& archive) {
             archive.addCompressed("CUT.DAT", randomBytes(30000, 4));
             // Random bytes hardly compress, so taking 5000 off the end still cuts within the
             // stream and leaves the record intact.
             archive.bytes.resize(archive.bytes.size() - 5000);
         },
         nothingToArm, "CUT.DAT", RUN_FAILURE_FILE, "cannot be decoded", {}},
        {"a chunk that breaks the stream format",
         [](ArchiveBuilder& archive) {
             // The record promises three compressed bytes, and the codes are appended by hand
             // because addCompressed would produce a valid stream.
             archive.addRecord(ArchiveBuilder::record("BAD.DAT", 3, true, 0, 0));
             std::vector<uint8_t> stream = packLzwCodes({300, 65});   // no entry 300 yet
             archive.bytes.insert(archive.bytes.end(), stream.begin(), stream.end());
             archive.addEnd();
         },
         nothingToArm, "BAD.DAT", RUN_FAILURE_FILE, "cannot be decoded", {}},
        {"archive cut inside a record",
         [](ArchiveBuilder& archive) {
             archive.addStored("A.DAT", bytesOf(100, 'a'));
             archive.addStored("B.DAT", bytesOf(200, 'b'));
             // Takes away all 200 data bytes of B.DAT and the last 10 bytes of its record, so the
             // record itself is incomplete and no file can be named for it.
             archive.bytes.resize(archive.bytes.size() - 200 - 10);
         },
         nothingToArm, nullptr, RUN_FAILURE_DAMAGED, "damaged archive", {{"A.DAT", 100}}},
        {"archive without its end record",
         [](ArchiveBuilder& archive) { archive.addStored("A.DAT", bytesOf(100, 'a')); },
         nothingToArm, nullptr, RUN_FAILURE_DAMAGED, "damaged archive", {{"A.DAT", 100}}},
        {"size beyond the format",
         [](ArchiveBuilder& archive) {
             archive.addStored("A.DAT", bytesOf(100, 'a'));
             archive.addRecord(ArchiveBuilder::record("HUGE.DAT", 0, false, 0, 0));
             // Overwrites the size at the start of the record just added. 0x80000000 is one more
             // than a signed 32-bit number can hold; C.DAT follows to show that extraction does
             // not carry on behind such a record.
             writeLe32(archive.bytes.data() + archive.bytes.size() - FILE_RECORD_SIZE,
                       0x80000000u);
             archive.addStored("C.DAT", bytesOf(100, 'c'));
             archive.addEnd();
         },
         nothingToArm, nullptr, RUN_FAILURE_DAMAGED, "damaged archive", {{"A.DAT", 100}}},
        {"first record cut", [](ArchiveBuilder& archive) { archive.bytes.resize(5, 1); },
         nothingToArm, nullptr, RUN_FAILURE_DAMAGED, "damaged archive", {}},
    };
    for (const FailureCase& c : cases) {
        runFailureCase(c);
    }
}

TEST(ExtractionFailure, FullFileSystem) {
    // On a small tmpfs where the tests may mount one, otherwise under a file size limit.
    ExtractionRun run;
    // Larger than both limits used below, the 64 KB tmpfs and the 100000-byte file size.
    std::vector<uint8_t> data = randomBytes(300000, 6);
    run.archive.addStored("HUGE.DAT", data);
    run.archive.addEnd();
    bool mounted = run.mountTarget("size=64k", 0);
    run.open();   // the archive is written before any limit applies
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    bool limited = false;
    if (!mounted) {
        // Passing the file size limit raises SIGXFSZ, which ends the process by default; with the
        // signal ignored, the write fails with an error that extraction can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        // Only the soft limit is lowered, so that it can be raised again without privileges.
        small.rlim_cur = 100000;
        limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
        ASSERT_TRUE(limited);
    }
    EXPECT_FALSE(extractFiles(&run.cursor, &run.failure));
    // The limit holds for the whole process, so it is restored before any check can fail and
    // before later tests write their files.
    if (limited) {
        setrlimit(RLIMIT_FSIZE, &before);
    }
    EXPECT_EQ(run.failure.kind, RUN_FAILURE_FILE);
    EXPECT_NE(strstr(run.failure.text, "HUGE.DAT: cannot be written completely"), nullptr)
        << run.failure.text;
    expectFailedLine(run, "HUGE.DAT");
    EXPECT_EQ(listHostDir(run.target("")), Names{});   // neither the file nor its temporary one
    run.expectNothingOutsideTarget();
}

// An update over an earlier version: every file written replaces its earlier one only when it is
// complete, keeping the earlier one's mode; the file that fails leaves its earlier one as it was.
TEST(ExtractionFailure, AFailedFileLeavesItsEarlierVersion) {
    struct Case {
        const char* what;
        std::function<void()> arm;
        bool cutArchive;
    } cases[] = {
        {"disk full", [] { hostShortWriteAfter(100 + 20000); }, false},
        {"archive cut", [] {}, true},
        {"the name cannot be taken", [] { hostFailCall(HOST_OP_REPLACE, 2); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractionRun run;
        run.archive.addStored("A.DAT", bytesOf(100, 'a'));
        run.archive.addStored("B.DAT", randomBytes(40000, 2));
        // Nothing follows B.DAT in this case, so the cut takes exactly 10000 bytes of its data and
        // no other record.
        if (c.cutArchive) {
            run.archive.bytes.resize(run.archive.bytes.size() - 10000);
        } else {
            run.archive.addStored("C.DAT", bytesOf(300, 'c'));
            run.archive.addEnd();
        }
        // In lower case on purpose: the archive's A.DAT must find this file as DOS would, without
        // regard to case, and replace it under its existing spelling instead of adding a second
        // file.
        writeHostFile(run.target("a.dat"), "old a");
        writeHostFile(run.target("B.DAT"), "old b");
        // Two different and unusual modes, so that a match below means the mode was kept and not
        // merely given by default.
        chmod(run.target("a.dat").c_str(), 0640);
        chmod(run.target("B.DAT").c_str(), 0604);
        c.arm();
        EXPECT_FALSE(run.run());
        hostShortWriteAfter(-1);
        EXPECT_EQ(run.failure.kind, RUN_FAILURE_FILE);
        expectFailedLine(run, "B.DAT");
        EXPECT_EQ(readHostBytes(run.target("a.dat")), bytesOf(100, 'a'));
        EXPECT_EQ(readHostFile(run.target("B.DAT")), "old b");
        struct stat info;
        ASSERT_EQ(stat(run.target("a.dat").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        ASSERT_EQ(stat(run.target("B.DAT").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        // Capitals sort before small letters. The list also shows that C.DAT, which comes after
        // the failed file, was not extracted.
        EXPECT_EQ(listHostDir(run.target("")), (Names{"B.DAT", "a.dat"}));
        run.expectNothingOutsideTarget();
    }
}

TEST(ExtractionFailure, NamesThatAreNotPlainFileNamesNeverReachTheFileSystem) {
    struct Case {
        std::string name;    // the field's bytes (13 characters: no NUL)
        std::string shown;   // as the progress line shows it
    };
    // Besides paths, drives, wildcards and control characters, these include names DOS would
    // shorten or close up: it keeps three characters of an extension, so A.$$$$ would become
    // A.$$$, and without its spaces DOS INST.$ $$ ends in .$$$ as well.
    const Case cases[] = {
        {"", ""},
        {".", "."},
        {"..", ".."},
        {"..\\EVIL.TXT", "..\\EVIL.TXT"},
        {"../EVIL.TXT", "../EVIL.TXT"},
        {"\\EVIL.TXT", "\\EVIL.TXT"},
        {"C:EVIL.TXT", "C:EVIL.TXT"},
        {"C:\\EVIL.TXT", "C:\\EVIL.TXT"},
        {"SUB\\EVIL.TXT", "SUB\\EVIL.TXT"},
        {"EVIL*.TXT", "EVIL*.TXT"},
        {"EVIL?.TXT", "EVIL?.TXT"},
        {"A<B>C|D", "A<B>C|D"},
        {"A\"B", "A\"B"},
        {"LINE\r\nFEED", "LINE??FEED"},
        {"ABCDEFGH.TXTX", "ABCDEFGH.TXTX"},
        // The extension of the temporary files, as DOS would make it.
        {"dosinst.$$$", "dosinst.$$$"},
        {"DOSI0000.$$$", "DOSI0000.$$$"},
        {"DOS INST.$ $$", "DOS INST.$ $$"},
        {"A.$$$$", "A.$$$$"},
        {"DOSINSTALL.$$", "DOSINSTALL.$$"},   // no NUL: refused anyway
    };
    for (bool compressed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "\"" << c.name << "\", "
                                            << (compressed ? "compressed" : "stored"));
            ExtractionRun run;
            // Exists so that SUB\EVIL.TXT names a place that could be written; otherwise the
            // missing directory alone would prevent the file.
            mkdir(run.target("SUB").c_str(), 0755);
            std::vector<uint8_t> data = randomBytes(20000, 8);
            run.archive.addStored("FIRST.TXT", bytesOf(10, 'f'));
            if (compressed) {
                run.archive.addCompressed(c.name, data);
            } else {
                run.archive.addStored(c.name, data);
            }
            // Taken before AFTER.TXT is added, so the offset check below shows that extraction
            // stopped directly behind the refused file's data.
            size_t afterData = run.archive.bytes.size();
            run.archive.addStored("AFTER.TXT", bytesOf(10, 'g'));
            run.archive.addEnd();
            EXPECT_FALSE(run.run());
            EXPECT_EQ(run.failure.kind, RUN_FAILURE_FILE);
            // The failure text has a wording for an empty name, whereas the progress line shows
            // just the empty name.
            std::string named = c.shown.empty() ? "(empty name)" : c.shown;
            EXPECT_TRUE(startsWith(run.failure.text, named + ": not a plain DOS file name"))
                << run.failure.text;
            expectFailedLine(run, c.shown);
            // The data was read past (decoded and dropped when compressed), written nowhere.
            EXPECT_EQ(run.cursor.offset, (uint32_t)afterData);
            EXPECT_EQ(listHostDir(run.target("")), (Names{"FIRST.TXT", "SUB"}));
            EXPECT_EQ(listHostDir(run.target("SUB")), Names{});
            run.expectNothingOutsideTarget();
        }
    }
}

TEST(Extraction, NamesDosAllowsAreWritten) {
    const char* names[] = {"A", "12345678.123", "READ ME.TXT", "~$X#_!.@{}", "\x90T\x82.TXT"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ExtractionRun run;
        std::vector<uint8_t> data = bytesOf(33, 'q');
        run.archive.addStored(name, data);
        run.archive.addEnd();
        EXPECT_TRUE(run.run());
        // Read back by its DOS name, relative to the C:\TARGET made current when the archive was
        // opened, so the test need not know how bytes such as 0x90 are spelled on the host. The
        // transfer buffer can be reused because extraction has returned.
        EXPECT_EQ(fileCrc32(name, transferBuffer, TRANSFER_BUFFER_SIZE), referenceCrc32(data));
    }
}

}  // namespace
