// The previous-version scan: version groups tested against the files of the current directory.
#include <gtest/gtest.h>

#include <map>

#include "archive/version_record.h"
#include "archive_builder.h"
#include "host_files.h"
#include "lzw_test_data.h"
#include "temp_drive.h"
#include "target_dir/previous_version.h"

namespace {

// The contents the files of a case may have, by key.
std::vector<uint8_t> content(char key) {
    // The keys work in pairs: a record is built from one key and the file on disk from another, so
    // a case says exactly how the two differ. Equal keys give the same bytes on each call, which
    // lets the recorded checksum match.
    switch (key) {
    case 'a': return std::vector<uint8_t>{'a', 'l', 'p', 'h', 'a'};
    case 'b': return randomBytes(20000, 2);   // more than one piece of the transfer buffer
    case 'c': return std::vector<uint8_t>{'c'};
    case 'B': {                               // 'b' with one byte changed
        std::vector<uint8_t> changed = randomBytes(20000, 2);
        // Offset 17000 lies beyond the first 16384 bytes that the fixture's buffer holds, so the
        // change shows up only if the checksum is carried on into a second piece.
        changed[17000] ^= 0x01;
        return changed;
    }
    case 'L': return std::vector<uint8_t>(7, 'x');   // another length than 'a'
    default: return {};                               // '0': empty
    }
}

struct Row {
    bool isLabel;
    std::string name;   // label text or file name
    char key;           // member: the content whose length and CRC-32 the record holds
};

Row label(const std::string& text) { return Row{true, text, 0}; }
Row member(const std::string& name, char key) { return Row{false, name, key}; }

class PreviousVersion : public ::testing::Test {
protected:
    TempDrive drive;
    std::vector<uint8_t> table;
    // Preset so that a test can tell a label written by the scan from one left alone. It is not
    // reset between scans of one test.
    char found[VERSION_NAME_SIZE] = "UNKNOWN";
    uint8_t buffer[16384];


    // Each call replaces the whole table, so a test can scan several tables in turn.
    void useTable(const std::vector<Row>& rows) {
        table.assign(rows.size() * VERSION_RECORD_SIZE, 0);
        for (size_t i = 0; i < rows.size(); ++i) {
            VersionRecord record{};
            if (!rows[i].isLabel) {
                std::vector<uint8_t> bytes = content(rows[i].key);
                record.size = (uint32_t)bytes.size();
                record.crc = referenceCrc32(bytes);
            }
            // A shorter name keeps the zero padding of the record, while one that fills the field
            // is stored without a NUL. The 13-character label and member name in the cases below
            // depend on that.
            memcpy(record.name, rows[i].name.data(),
                   std::min(rows[i].name.size(), (size_t)VERSION_NAME_SIZE));
            record.isLabel = rows[i].isLabel ? 1 : 0;
            writeVersionRecord(&record, table.data() + i * VERSION_RECORD_SIZE);
        }
    }

    bool scan() {
        // The table's length must fit 16 bits here, and the record count passed on is derived from
        // the same length, so the two cannot disagree.
        FarBlock block = dosFarOfNear(table.data(), (uint16_t)table.size());
        return findPreviousVersion(&block, (int16_t)(table.size() / VERSION_RECORD_SIZE), found,
                                   buffer, sizeof buffer);
    }

    void putFile(const std::string& name, char key) {
        writeHostBytes(drive.path(name), content(key));
    }
};

TEST_F(PreviousVersion, GroupScan) {
    struct Case {
        const char* what;
        std::vector<Row> table;
        std::map<std::string, char> files;
        bool matched;
        const char* label;
    };
    // The label is checked for failed scans too: it is that of the last group reached. In "first
    // group fails, second matches", A.TXT passes, the missing B.DAT ends V1, and C.TXT then
    // completes V2.
    const Case cases[] = {
        {"one member present", {label("V1"), member("A.TXT", 'a')}, {{"A.TXT", 'a'}}, true, "V1"},
        {"one member missing", {label("V1"), member("A.TXT", 'a')}, {}, false, "V1"},
        {"one changed byte", {label("V1"), member("B.DAT", 'b')}, {{"B.DAT", 'B'}}, false, "V1"},
        {"another length", {label("V1"), member("A.TXT", 'a')}, {{"A.TXT", 'L'}}, false, "V1"},
        {"empty file with size and checksum 0", {label("V1"), member("E.TXT", '0')},
         {{"E.TXT", '0'}}, true, "V1"},
        {"two matching groups: the first wins",
         {label("FIRST"), member("A.TXT", 'a'), label("SECOND"), member("C.TXT", 'c')},
         {{"A.TXT", 'a'}, {"C.TXT", 'c'}}, true, "FIRST"},
        {"first group fails, second matches",
         {label("V1"), member("A.TXT", 'a'), member("B.DAT", 'b'), label("V2"),
          member("C.TXT", 'c')},
         {{"A.TXT", 'a'}, {"C.TXT", 'c'}}, true, "V2"},
        {"label without members is skipped",
         {label("EMPTY"), label("V2"), member("A.TXT", 'a')}, {{"A.TXT", 'a'}}, true, "V2"},
        {"label without members as the last record never matches",
         {label("V1"), member("A.TXT", 'a'), label("EMPTY")}, {}, false, "EMPTY"},
        {"passing member as the very last record",
         {label("V1"), member("X.TXT", 'a'), label("V2"), member("A.TXT", 'a'),
          member("C.TXT", 'c')},
         {{"A.TXT", 'a'}, {"C.TXT", 'c'}}, true, "V2"},
        {"no match leaves the last label",
         {label("V1"), member("A.TXT", 'a'), label("V2"), member("C.TXT", 'c')}, {}, false, "V2"},
        {"label field without a NUL gives 12 characters",
         {label("ABCDEFGHIJKLM"), member("A.TXT", 'a')}, {{"A.TXT", 'a'}}, true, "ABCDEFGHIJKL"},
        {"member name without a NUL fails",
         {label("V1"), member("ABCDEFGH.TXTX", 'a')}, {{"ABCDEFGH.TXT", 'a'}}, false, "V1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new drive for each case keeps its files from satisfying a later one: A.TXT left behind
        // would turn "no match leaves the last label" into a match of V1. The scan is given no
        // directory, so it has to find this drive as the current one.
        TempDrive caseDrive;
        for (const auto& [name, key] : c.files) {
            writeHostBytes(caseDrive.path(name), content(key));
        }
        useTable(c.table);
        EXPECT_EQ(scan(), c.matched);
        EXPECT_STREQ(found, c.label);
    }
}

TEST_F(PreviousVersion, ScanStartsAfreshOverAnEarlierLabel) {
    // Twelve characters and their NUL, 13 bytes, so the shorter "V1" must end with a NUL of its
    // own or the old text would show behind it.
    memcpy(found, "SOMETHING LO", 13);
    useTable({label("V1"), member("A.TXT", 'a')});
    EXPECT_FALSE(scan());
    EXPECT_STREQ(found, "V1");
}

TEST_F(PreviousVersion, FileOfAnotherLengthIsNeverRead) {
    // The file has 7 bytes and the record says 5, so the length alone settles the result.
    putFile("A.TXT", 'L');
    useTable({label("V1"), member("A.TXT", 'a')});
    CallCounter opens(HOST_OP_OPEN_READ, 1);   // for the length only
    EXPECT_FALSE(scan());
    EXPECT_TRUE(opens.callsWereExactly("A.TXT"));

    CallCounter reads(HOST_OP_READ, 0);
    EXPECT_FALSE(scan());
    EXPECT_TRUE(reads.callsWereExactly("A.TXT"));
}

TEST_F(PreviousVersion, FailingMemberLeavesTheRestOfItsGroupUntested) {
    putFile("A.TXT", 'a');
    putFile("B.DAT", 'L');
    putFile("C.TXT", 'c');
    // C.TXT is present and correct, so only skipping the rest of V1 keeps it unopened. The
    // expected four opens are two for A.TXT, one for B.DAT and one for Z.TXT.
    useTable({label("V1"), member("A.TXT", 'a'), member("B.DAT", 'b'), member("C.TXT", 'c'),
              label("V2"), member("Z.TXT", 'c')});
    // A.TXT: length and checksum; B.DAT: length only; C.TXT: never; Z.TXT: missing, one try.
    CallCounter opens(HOST_OP_OPEN_READ, 4);
    EXPECT_FALSE(scan());
    EXPECT_STREQ(found, "V2");
    EXPECT_TRUE(opens.callsWereExactly("A.TXT"));
}

TEST_F(PreviousVersion, NamesThatAreNotPlainFileNamesFailWithoutBeingOpened) {
    // A file outside the target that the hostile names point at, with the recorded contents.
    mkdir(drive.path("T").c_str(), 0755);
    putFile("OUT.TXT", 'a');
    // From \T the relative names with ".." lead to the matching OUT.TXT one level up. Were such a
    // name followed, the group would match, so the failure has to come from the name itself.
    ASSERT_EQ(dosChangeDir("\\T"), 0);
    const char* names[] = {"..\\OUT.TXT", "../OUT.TXT", "\\OUT.TXT", "C:\\OUT.TXT", "C:OUT.TXT",
                           "..", ".", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        useTable({label("V1"), member(name, 'a')});
        CallCounter opens(HOST_OP_OPEN_READ, 0);
        EXPECT_FALSE(scan());
        // The path is absolute because the current directory is \T, which holds no OUT.TXT.
        EXPECT_TRUE(opens.callsWereExactly("\\OUT.TXT"));
        hostFailCall(HOST_OP_OPEN_READ, 0);
    }
}

}  // namespace
