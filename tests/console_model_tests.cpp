// The console over the screen model: the writing rules byte by byte, windows, cursor placement,
// clearing, moving text and the two formats of conPrintf.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "platform/console.h"
#include "platform/host/screen_model.h"
#include "platform/host/test_device.h"
#include "test_support.h"

namespace {

// Screen row y starts out filled with the letter 'a' + y - 1 (attribute 0x07), so that writing,
// scrolling and moving show in the rows' text.
void fillWithRowLetters() {
    // Screen coordinates count from 1 and the array from 0, row index first, hence the two
    // subtractions. Row 25 gets 'a' + 24 = 'y', which later tests expect at the bottom; with 25
    // rows the modulo never wraps.
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
            screenModel.cells[y - 1][x - 1] = ScreenCell{(uint8_t)('a' + (y - 1) % 26), 0x07};
        }
    }
}

// Gives each test a fresh device and a lettered screen. The letters are written last, so the tests
// find them whatever the two calls before left in the cells. Tests that call conGoto(80, 25)
// without setting a window rely on conInit leaving the whole screen as the window.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        resetTestDevice();
        conInit();
        fillWithRowLetters();
    }
};

// Returns an exact count from the device's event log rather than a yes or no, so that a case
// expecting 0 also proves that none of its bytes beeped.
size_t bellCount() {
    size_t bells = 0;
    for (size_t i = 0; i < testEventCount(); ++i) {
        bells += testEvents()[i].kind == TEST_EVENT_BELL ? 1 : 0;
    }
    return bells;
}

// The cursor positions are relative to the window, but the expected rows are in screen columns.
// Example: in window {3, 2, 8, 5} the start (4, 2) is screen column 3 + 4 - 1 = 6, row 2 + 2 - 1 =
// 3, so the X of "X\rY" shows as the sixth letter of rows[2] and Y as the third.
struct WritingCase {
    const char* name;
    int window[4];        // left, top, right, bottom
    int startX, startY;   // window-relative
    // A std::string and not a plain pointer, because one case writes a NUL byte and needs its
    // length kept.
    std::string bytes;
    // Each row must hold at least 12 characters, since the test reads exactly that many without
    // looking for a terminator.
    const char* rows[7];  // screen rows 1 to 7, columns 1 to 12, afterwards
    int endX, endY;       // window-relative
    size_t bells;
};

// In the scrolling case "Z\n", the window's last row is screen row 5. Z lands at column 3 there,
// LF has no row left below, so columns 3 to 8 of rows 3 to 5 move up by one and row 5 turns blank
// between its untouched outer letters. The cursor keeps column 2 and row 4 of the window. In the
// right-edge case, A and B fill columns 7 and 8 and C wraps to column 3 of the same row.
const WritingCase WRITING_CASES[] = {
    {"glyphs advance the cursor", {1, 1, 80, 25}, 1, 1, "AB",
     {"ABaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee",
      "ffffffffffff", "gggggggggggg"}, 3, 1, 0},
    {"CR goes to the window's left column", {3, 2, 8, 5}, 4, 2, "X\rY",
     {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "ccYccXcccccc", "dddddddddddd", "eeeeeeeeeeee",
      "ffffffffffff", "gggggggggggg"}, 2, 2, 0},
    {"LF goes one row down in the same column", {1, 1, 80, 25}, 3, 1, "A\nB",
     {"aaAaaaaaaaaa", "bbbBbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee",
      "ffffffffffff", "gggggggggggg"}, 5, 2, 0},
    {"BS steps back without erasing", {1, 1, 80, 25}, 1, 1, "AB\bC",
     {"ACaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee",
      "ffffffffffff", "gggggggggggg"}, 3, 1, 0},
    {"BS at the window's left column stays there", {3, 2, 8, 5}, 1, 1, "\bA",
     {"aaaaaaaaaaaa", "bbAbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee",
      "ffffffffffff", "gggggggggggg"}, 2, 1, 0},
    {"BEL beeps and writes nothing", {1, 1, 80, 25}, 1, 1, "A\aB",
     {"ABaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee",
      "ffffffffffff", "gggggggggggg"}, 3, 1, 1},
    {"other control bytes are glyphs", {1, 1, 80, 25}, 1, 1, std::string("\x01\x1b\x7f\t\f\0", 6),
     {"\x01\x1b\x7f\t\f\0aaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee",
      "ffffffffffff", "gggggggggggg"}, 7, 1, 0},
    {"past the right edge to the left column of the same row", {3, 2, 8, 5}, 5, 3, "ABC",
     {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "ddCdddABdddd", "eeeeeeeeeeee",
      "ffffffffffff", "gggggggggggg"}, 2, 3, 0},
    {"LF inside the window does not scroll", {3, 2, 8, 5}, 2, 3, "\nZ",
     {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeZeeeeeeee",
      "ffffffffffff", "gggggggggggg"}, 3, 4, 0},
    {"LF below the last row scrolls the window alone", {3, 2, 8, 5}, 1, 4, "Z\n",
     {"aaaaaaaaaaaa", "bbccccccbbbb", "ccddddddcccc", "ddZeeeeedddd", "ee      eeee",
      "ffffffffffff", "gggggggggggg"}, 2, 4, 0},
    {"CR LF at the last row scrolls and starts a fresh line", {3, 2, 8, 5}, 3, 4, "\r\nQ",
     {"aaaaaaaaaaaa", "bbccccccbbbb", "ccddddddcccc", "ddeeeeeedddd", "eeQ     eeee",
      "ffffffffffff", "gggggggggggg"}, 2, 4, 0},
};

class ConsoleWriting : public Console,
                       public ::testing::WithParamInterface<WritingCase> {};

// The window must be set before the cursor, because conGoto counts from the window's corner and
// setting a window moves the cursor to that corner.
TEST_P(ConsoleWriting, WritingRulesByteByByte) {
    const WritingCase& c = GetParam();
    conWindow(c.window[0], c.window[1], c.window[2], c.window[3]);
    conGoto(c.startX, c.startY);
    conSetAttr(0x1E);
    // Walking the string by its length passes the NUL byte on as well. The cast keeps the value
    // within 0 to 255 where char is signed.
    for (char byte : c.bytes) {
        conPutChar((uint8_t)byte);
    }
    for (int y = 1; y <= 7; ++y) {
        // The explicit length of 12 matters for the row of control bytes: built from the pointer
        // alone, the expected text would end at its NUL.
        EXPECT_EQ(screenRowText(y, 1, 12), std::string(c.rows[y - 1], 12)) << "row " << y;
    }
    EXPECT_EQ(conWhereX(), c.endX);
    EXPECT_EQ(conWhereY(), c.endY);
    EXPECT_EQ(bellCount(), c.bells);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleWriting, ::testing::ValuesIn(WRITING_CASES),
                         caseTestName<WritingCase>);

// Window row 4 is screen row 5, so Z is written at (3, 5) and the LF scrolls it to row 4. The
// attribute 0x4F differs from the 0x07 of the fill, which shows which cells were touched.
TEST_F(Console, WrittenCellsAndTheLineAScrollOpensTakeTheCurrentAttribute) {
    conWindow(3, 2, 8, 5);
    conGoto(1, 4);
    conSetAttr(0x4F);
    conPutString("Z\n");
    EXPECT_EQ(screenAttrAt(3, 4), 0x4F);   // Z, moved up one row
    for (int x = 3; x <= 8; ++x) {
        EXPECT_EQ(screenAttrAt(x, 5), 0x4F) << "column " << x;
    }
    // Columns 2 and 9 lie just outside the window on the opened row, so they must keep the
    // attribute of the fill.
    EXPECT_EQ(screenAttrAt(2, 5), 0x07);
    EXPECT_EQ(screenAttrAt(9, 5), 0x07);
}

// Writing into the corner wraps the cursor to column 1 of the same row. Row 1 still reading "aaa"
// is the proof that nothing scrolled, for a scroll would have brought the "b" row there.
TEST_F(Console, TheLastCellOfTheScreenDoesNotScroll) {
    conGoto(80, 25);
    conPutChar('X');
    EXPECT_EQ(screenModel.cells[24][79].ch, 'X');
    EXPECT_EQ(conWhereX(), 1);
    EXPECT_EQ(conWhereY(), 25);
    EXPECT_EQ(screenRowText(1, 1, 3), "aaa");
    EXPECT_EQ(screenRowText(25, 79, 80), "yX");
}

// LF keeps the column, so the cursor stays at 5 while each row takes the letter of the one below
// and row 25 becomes 80 blanks.
TEST_F(Console, LfBelowTheLastScreenRowScrollsTheWholeScreen) {
    conGoto(5, 25);
    conPutChar('\n');
    EXPECT_EQ(screenRowText(1, 1, 3), "bbb");
    EXPECT_EQ(screenRowText(24, 1, 3), "yyy");
    EXPECT_EQ(screenRowText(25), std::string(80, ' '));
    EXPECT_EQ(conWhereX(), 5);
    EXPECT_EQ(conWhereY(), 25);
}

// The list breaks one bound at a time first (left 0, top 0, right 81, bottom 26), then inverts
// each axis, then leaves the screen at both corners.
TEST_F(Console, WindowRequestsOffTheScreenOrInvertedAreIgnored) {
    struct Case {
        int left, top, right, bottom;
    } ignored[] = {
        {0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
        {10, 5, 9, 6},  {10, 5, 12, 4}, {-3, -3, 5, 5}, {81, 26, 81, 26},
    };
    for (const Case& c : ignored) {
        // Set again for each request, so that one wrongly accepted cannot influence the next. The
        // cursor stands away from the corner because an accepted window would send it there.
        conWindow(16, 6, 65, 20);
        conGoto(3, 4);
        conWindow(c.left, c.top, c.right, c.bottom);
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                     std::to_string(c.right) + "," + std::to_string(c.bottom));
        EXPECT_EQ(screenModel.windowLeft, 16);
        EXPECT_EQ(screenModel.windowTop, 6);
        EXPECT_EQ(screenModel.windowRight, 65);
        EXPECT_EQ(screenModel.windowBottom, 20);
        EXPECT_EQ(conWhereX(), 3);
        EXPECT_EQ(conWhereY(), 4);
    }
    // One cell and the whole screen are windows too; the cursor goes to the top-left corner.
    conWindow(80, 25, 80, 25);
    // screenModel holds the cursor in screen coordinates, so the one-cell window gives 80 and 25
    // here where conWhereX and conWhereY would give 1.
    EXPECT_EQ(screenModel.cursorX, 80);
    EXPECT_EQ(screenModel.cursorY, 25);
    conWindow(1, 1, 80, 25);
    EXPECT_EQ(screenModel.cursorX, 1);
    EXPECT_EQ(screenModel.cursorY, 1);
}

// The window is 65 - 16 + 1 = 50 columns by 20 - 6 + 1 = 15 rows. So (50, 15) is the last position
// accepted, (51, 1) and (1, 16) are the first refused, and (80, 25) is refused although the screen
// has such a cell.
TEST_F(Console, GotoIsRelativeToTheWindowAndIgnoresPositionsOutsideIt) {
    conWindow(16, 6, 65, 20);
    struct Case {
        int x, y;
        bool placed;
    } cases[] = {
        {1, 1, true},   {50, 15, true},  {7, 9, true},   {0, 1, false},  {1, 0, false},
        {51, 1, false}, {1, 16, false},  {-1, 3, false}, {80, 25, false},
    };
    for (const Case& c : cases) {
        // Gives a known place to fall back to. No accepted case is (2, 2), so an ignored request
        // cannot be mistaken for a placed one.
        conGoto(2, 2);
        conGoto(c.x, c.y);
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(conWhereX(), c.placed ? c.x : 2);
        EXPECT_EQ(conWhereY(), c.placed ? c.y : 2);
        if (c.placed) {
            // Window column 1 is screen column 16 and window row 1 is screen row 6, hence the
            // offsets 15 and 5.
            EXPECT_EQ(screenModel.cursorX, 15 + c.x);
            EXPECT_EQ(screenModel.cursorY, 5 + c.y);
        }
    }
}

TEST_F(Console, ClearBlanksTheWindowAloneInTheCurrentAttribute) {
    conWindow(3, 2, 8, 5);
    // The cursor starts away from the corner so that its return to (1, 1) can be seen.
    conGoto(4, 3);
    conSetAttr(0x1E);
    conClear();
    EXPECT_EQ(screenRowText(1, 1, 12), "aaaaaaaaaaaa");
    for (int y = 2; y <= 5; ++y) {
        // Columns 1 and 2 and columns 9 to 12 keep the row's letter; the six between them are the
        // window.
        EXPECT_EQ(screenRowText(y, 1, 12), std::string(2, (char)('a' + y - 1)) + "      " +
                                               std::string(4, (char)('a' + y - 1)))
            << "row " << y;
        EXPECT_EQ(screenAttrAt(3, y), 0x1E);
        EXPECT_EQ(screenAttrAt(8, y), 0x1E);
        EXPECT_EQ(screenAttrAt(9, y), 0x07);
    }
    EXPECT_EQ(screenRowText(6, 1, 12), "ffffffffffff");
    EXPECT_EQ(conWhereX(), 1);
    EXPECT_EQ(conWhereY(), 1);
}

// Marks every cell with its column and row so that moves can be traced: ch = 'A' + column - 1,
// attr = row.
void fillWithCoordinates() {
    // The letters run from 'A' to 'z' over 58 columns and start again at column 59. Two cells of
    // one row that are 58 columns apart therefore look alike, while the attribute tells the rows
    // apart.
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
            screenModel.cells[y - 1][x - 1] = ScreenCell{(uint8_t)('A' + (x - 1) % 58), (uint8_t)y};
        }
    }
}

// Both corners of the source are inclusive and the destination is given by its top-left corner
// alone, taking its size from the source.
struct MoveCase {
    const char* name;
    int left, top, right, bottom, destLeft, destTop;
};

// The two diagonal overlaps go in opposite directions because a copy in one fixed order would
// overwrite cells still to be read in one of them. The last case is 2 by 2 at (79, 24) and so ends
// exactly at (80, 25).
const MoveCase MOVE_CASES[] = {
    {"down and right, overlapping", 2, 2, 10, 8, 4, 5},
    {"up and left, overlapping", 4, 5, 12, 11, 2, 2},
    {"one row up, the scroll of a list", 16, 7, 65, 20, 16, 6},
    {"apart", 1, 1, 5, 3, 70, 20},
    {"onto itself", 3, 3, 9, 9, 3, 3},
    {"to the bottom-right corner", 1, 1, 2, 2, 79, 24},
};

class ConsoleMove : public Console,
                    public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ConsoleMove, MoveTextCopiesARectangleAsAWholeEvenWhenItOverlapsItsDestination) {
    const MoveCase& c = GetParam();
    fillWithCoordinates();
    // A copy of the whole model, so the expected cells come from the state before the move and not
    // from cells already moved.
    ScreenModel before = screenModel;
    conGoto(7, 3);
    conMoveText(c.left, c.top, c.right, c.bottom, c.destLeft, c.destTop);
    int width = c.right - c.left + 1;
    int height = c.bottom - c.top + 1;
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
            // Example: the source 2,2 to 10,8 is 9 by 7, so at (4, 5) it covers columns 4 to 12
            // and rows 5 to 11. Cell (4, 5) must equal the old (2, 2); cells outside the
            // destination must equal themselves.
            bool inDest = x >= c.destLeft && x < c.destLeft + width && y >= c.destTop &&
                          y < c.destTop + height;
            int fromX = inDest ? c.left + (x - c.destLeft) : x;
            int fromY = inDest ? c.top + (y - c.destTop) : y;
            ScreenCell want = before.cells[fromY - 1][fromX - 1];
            ScreenCell got = screenModel.cells[y - 1][x - 1];
            // ASSERT ends the test at the first wrong cell, which avoids a report for each of up
            // to 2,000 cells.
            ASSERT_TRUE(got.ch == want.ch && got.attr == want.attr)
                << "column " << x << ", row " << y;
        }
    }
    EXPECT_EQ(conWhereX(), 7);
    EXPECT_EQ(conWhereY(), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleMove, ::testing::ValuesIn(MOVE_CASES),
                         caseTestName<MoveCase>);

struct IgnoredMoveCase {
    int left, top, right, bottom, destLeft, destTop;
};

// A destination can be off the screen through the source's size: 5 columns at 77 reach 81, 5 rows
// at 22 reach 26, and the whole screen moved to row 2 reaches row 26. The case with left 6 and
// right 5 is an inverted source.
const IgnoredMoveCase IGNORED_MOVE_CASES[] = {
    {0, 1, 5, 5, 10, 10},    {1, 1, 81, 5, 1, 10},   {1, 1, 5, 26, 10, 1},
    {1, 1, 5, 5, 77, 10},    {1, 1, 5, 5, 10, 22},   {1, 1, 5, 5, 0, 10},
    {6, 1, 5, 5, 10, 10},    {1, 1, 80, 25, 1, 2},
};

class ConsoleMoveIgnored : public Console,
                           public ::testing::WithParamInterface<IgnoredMoveCase> {};

TEST_P(ConsoleMoveIgnored, MoveTextWithEitherRectangleOffTheScreenIsIgnored) {
    const IgnoredMoveCase& c = GetParam();
    fillWithCoordinates();
    ScreenModel before = screenModel;
    conMoveText(c.left, c.top, c.right, c.bottom, c.destLeft, c.destTop);
    EXPECT_EQ(memcmp(before.cells, screenModel.cells, sizeof before.cells), 0)
        << c.left << "," << c.top << "," << c.right << "," << c.bottom << " to "
        << c.destLeft << "," << c.destTop;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleMoveIgnored, ::testing::ValuesIn(IGNORED_MOVE_CASES));

// A text that is not null is the argument for the format; otherwise value is passed.
struct PrintfCase {
    const char* name;
    const char* format;
    const char* text;
    long value;
    const char* expected;
};

// The smallest value is written as a subtraction because 2147483648 does not fit a 32-bit long
// before the minus is applied. In the last case only %s and %ld count as formats, so "%d" is
// copied and the argument is left unread.
const PrintfCase PRINTF_CASES[] = {
    {"a string", "[%s]", "C:\\GAMES", 0, "[C:\\GAMES]"},
    {"an empty string", "<%s>", "", 0, "<>"},
    {"zero", "%ld KB", nullptr, 0, "0 KB"},
    {"a positive value", "%ld", nullptr, 4711, "4711"},
    {"a negative value", "%ld", nullptr, -42, "-42"},
    {"the largest 32-bit value", "%ld", nullptr, 2147483647L, "2147483647"},
    {"the smallest 32-bit value", "%ld", nullptr, -2147483647L - 1, "-2147483648"},
    {"other percent signs stand as written", "100% %d %", nullptr, 0, "100% %d %"},
};

class ConsolePrintf : public Console,
                      public ::testing::WithParamInterface<PrintfCase> {};

TEST_P(ConsolePrintf, PrintfWritesStringsAndSigned32BitDecimals) {
    const PrintfCase& c = GetParam();
    // Clearing a window of one row first makes the rest of the row known to be blank, which the
    // last comparison needs.
    conWindow(1, 3, 80, 3);
    conSetAttr(0x07);
    conClear();
    // The two calls stay apart because a variable argument must have the type its format reads: a
    // pointer for %s, a long for %ld.
    if (c.text != nullptr) {
        conPrintf(c.format, c.text);
    } else {
        conPrintf(c.format, c.value);
    }
    std::string row = screenRowText(3);
    EXPECT_EQ(row.substr(0, strlen(c.expected)), c.expected);
    EXPECT_EQ(row.substr(strlen(c.expected)), std::string(80 - strlen(c.expected), ' '));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsolePrintf, ::testing::ValuesIn(PRINTF_CASES),
                         caseTestName<PrintfCase>);

// CR LF inside the format must bring the second number to column 1 of row 4. The blank expected
// after "-5" shows that the number ends there.
TEST_F(Console, PrintfKeepsLineEndsAndMixesBothFormats) {
    conWindow(1, 3, 80, 6);
    conClear();
    conPrintf("%s: %ld\r\n%ld", "free", 1234L, -5L);
    EXPECT_EQ(screenRowText(3, 1, 10), "free: 1234");
    EXPECT_EQ(screenRowText(4, 1, 3), "-5 ");
}

// Both shapes are set in turn, so the value the model started with cannot satisfy both checks.
TEST_F(Console, CursorShapeIsKeptForTheDevice) {
    conSetCursor(CON_CURSOR_HIDDEN);
    EXPECT_EQ(screenModel.cursorShape, CON_CURSOR_HIDDEN);
    conSetCursor(CON_CURSOR_NORMAL);
    EXPECT_EQ(screenModel.cursorShape, CON_CURSOR_NORMAL);
}

}  // namespace
