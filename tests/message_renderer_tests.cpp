// Message sections: lookup by name, rendering with escapes in the dialog window, and texts that
// break the line rules at their end.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "dialogs/message_renderer.h"
#include "dialogs/screen_layout.h"
#include "driver/run_state.h"
#include "platform/console.h"
#include "platform/host/screen_model.h"
#include "platform/host/test_device.h"
#include "test_support.h"

namespace {

// Builds message texts in memory, hands them to an InstallState and checks what showRunSection
// leaves on the modelled 80 by 25 screen. Most tests are tables: each row resets the state and
// screen through prepareDialogWindow, installs its text with useMessageText, shows one section and
// compares the result. expectRendered holds the checks shared by the rendering tables: the
// dialog's rows, chosen attributes, the cursor, the final attribute and the cells around the
// window. Preparation must come before the text and any values are set, because it starts the
// state afresh.
const int DIALOG_WIDTH = 50;
// The size follows from the window's place on the screen, columns 16 to 65 and rows 6 to 20. Those
// edges stand as literals in outsideWindowUntouched and expectRendered, so moving the window means
// changing them together with the width and height.
const int DIALOG_HEIGHT = 15;

// The dialog window as the dialog sequence leaves it before showing a section, cleared in a
// different attribute so that cells written in ATTR_TEXT stand out.
void prepareDialogWindow(InstallState* state) {
    startInstallState(state);
    resetTestDevice();
    conInit();
    // Narrowing to the window before the clear keeps the clear inside it. A clear of the full
    // screen would change the attribute of the cells that outsideWindowUntouched expects as
    // conInit left them.
    conWindow(LAYOUT_WINDOW_LEFT, LAYOUT_WINDOW_TOP, LAYOUT_WINDOW_RIGHT, LAYOUT_WINDOW_BOTTOM);
    conSetAttr(ATTR_PLAIN);
    conClear();
}

// Fills a row to the window's width, since a row is compared whole and stray characters after the
// text must show up. The text may hold at most 50 characters: the subtraction is unsigned, so a
// longer one would ask for an enormous string. At exactly 50 nothing is added.
std::string padded(const std::string& text) {
    return text + std::string(DIALOG_WIDTH - text.size(), ' ');
}

std::string numberedLine(int number) {
    std::string line = "L";
    line += std::to_string(number);
    return line;
}

// Lines "L1" to "Ln" in a section named "long".
std::string numberedSection(int lines) {
    std::string text = messageLines({sectionLine("long")});
    for (int i = 1; i <= lines; ++i) {
        text += messageLines({numberedLine(i)});
    }
    return text;
}

// Both ends are included, so numberedRows(2, 15) gives the 14 rows that remain after one scroll of
// a 15-line section.
std::vector<std::string> numberedRows(int from, int to) {
    std::vector<std::string> rows;
    for (int i = from; i <= to; ++i) {
        rows.push_back(numberedLine(i));
    }
    return rows;
}

// Every cell outside the dialog window still as conInit left it.
bool outsideWindowUntouched() {
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
            bool inside = x >= 16 && x <= 65 && y >= 6 && y <= 20;
            // Screen coordinates count from 1 and the cell array from 0, row first.
            ScreenCell cell = screenModel.cells[y - 1][x - 1];
            if (!inside && (cell.ch != ' ' || cell.attr != 0x07)) {
                return false;
            }
        }
    }
    return true;
}

// Letters other than T and H, P among them, mean the attribute prepareDialogWindow cleared the
// window with, that is, a cell the section has not written.
uint8_t attrForCode(char code) {
    switch (code) {
    case 'T':
        return ATTR_TEXT;
    case 'H':
        return ATTR_TITLE;
    default:
        return ATTR_PLAIN;
    }
}

struct RenderCase {
    const char* title;
    std::string text;
    const char* name;
    std::vector<std::string> rows;    // dialog rows from 1; rows not listed must be blank
    // Where the cursor must stand afterwards, counted from 1 within the window. A body line ended
    // by its NUL moves it to column 1 of the next row, so two short lines leave it at 1, 3; a
    // section stopped by 0xFF after "ab" leaves it at 3, 1.
    int cursorX;
    int cursorY;
    std::vector<std::string> attrs;   // per row, first cells: T ATTR_TEXT, H ATTR_TITLE, P blank
};

// Goes through all 15 rows, not just the listed ones, so text written too far down fails too.
// Attributes are checked only for the cells a case lists; an empty attrs skips that check.
void expectRendered(const RenderCase& c) {
    for (int row = 1; row <= DIALOG_HEIGHT; ++row) {
        std::string expected = row <= (int)c.rows.size() ? padded(c.rows[row - 1]) : padded("");
        EXPECT_EQ(dialogRowText(row), expected) << "row " << row;
    }
    for (size_t row = 0; row < c.attrs.size(); ++row) {
        for (size_t i = 0; i < c.attrs[row].size(); ++i) {
            // Window cell 1, 1 is screen cell 16, 6, and both indexes start at 0 here.
            EXPECT_EQ(screenAttrAt(16 + (int)i, 6 + (int)row), attrForCode(c.attrs[row][i]))
                << "row " << row + 1 << " column " << i + 1;
        }
    }
    EXPECT_EQ(conWhereX(), c.cursorX);
    EXPECT_EQ(conWhereY(), c.cursorY);
    // Holds for every rendered case, even an empty section or one that 0xFF ends in the middle of
    // a highlight: a section that was found leaves the text attribute set.
    EXPECT_EQ(screenModel.attr, ATTR_TEXT);
    EXPECT_TRUE(outsideWindowUntouched());
}

TEST(ShowSection, WritesTheSectionsLinesWithTheirEscapes) {
    InstallState state;
    // Literals such as "ab\xFF" "cd" are split because a hex escape takes in every hex digit after
    // it, and c and d are such digits. In the control case "ab\bX\rY", BS steps back onto b, X
    // replaces it, CR returns to column 1 and Y replaces a, leaving "YX". With 15 numbered lines
    // the last stands on row 15, and its line end pushes L1 out at the top.
    const RenderCase cases[] = {
        {"lines of a section", messageLines({sectionLine("welcome"), "Hello", "World"}),
         "welcome", {"Hello", "World"}, 1, 3, {"TTTTTP", "TTTTTP", "P"}},
        {"lines ahead of the first section are not shown",
         messageLines({"stray", sectionLine("welcome"), "Hello"}), "welcome", {"Hello"}, 1, 2, {}},
        {"the next section line ends the body",
         messageLines({sectionLine("a"), "one", sectionLine("b"), "two"}), "a", {"one"}, 1, 2, {}},
        {"an empty section followed by another section",
         messageLines({sectionLine("a"), sectionLine("b"), "two"}), "a", {}, 1, 1, {}},
        {"an empty section at the end of the text",
         messageLines({sectionLine("x"), "body", sectionLine("a")}), "a", {}, 1, 1, {}},
        {"the first of two sections with the same name",
         messageLines({sectionLine("dir"), "first", sectionLine("dir"), "second"}), "dir",
         {"first"}, 1, 2, {}},
        {"a section whose name only begins with the asked one is passed over",
         messageLines({sectionLine("directory"), "long", sectionLine("dir"), "short"}), "dir",
         {"short"}, 1, 2, {}},
        {"0xFF inside a body line ends the section there",
         messageLines({sectionLine("a"), "ab\xFF" "cd", "ef"}), "a", {"ab"}, 3, 1, {"TTP"}},
        {"0xFF ends a highlighted line and the attribute returns",
         messageLines({sectionLine("a"), "%!ab\xFF" "cd"}), "a", {"ab"}, 3, 1, {"HHP"}},
        {"a percent sign ending a line joins the next line",
         messageLines({sectionLine("a"), "one%", "two", "three"}), "a", {"onetwo", "three"}, 1, 3,
         {}},
        {"a highlight carries into the joined line",
         messageLines({sectionLine("a"), "a%!b%", "c", "d"}), "a", {"abc", "d"}, 1, 3,
         {"THHP", "TP"}},
        {"a highlight ends with its line", messageLines({sectionLine("a"), "a%!b", "c"}), "a",
         {"ab", "c"}, 1, 3, {"THP", "TP"}},
        {"a second highlight on a line changes nothing",
         messageLines({sectionLine("a"), "a%!b%!c"}), "a", {"abc"}, 1, 2, {"THHP"}},
        {"a doubled percent sign writes one", messageLines({sectionLine("a"), "100%% sure"}), "a",
         {"100% sure"}, 1, 2, {}},
        {"an unknown escape is consumed", messageLines({sectionLine("a"), "a%xb%Zc%0d"}), "a",
         {"abcd"}, 1, 2, {}},
        {"0xFF after a percent sign is an escape letter, not a section end",
         messageLines({sectionLine("a"), "a%\xFF" "b", "c"}), "a", {"ab", "c"}, 1, 3, {}},
        {"the field mark writes nothing", messageLines({sectionLine("a"), "ab%dcd"}), "a",
         {"abcd"}, 1, 2, {}},
        {"CR and BS act as console controls",
         messageLines({sectionLine("a"), "ab\bX\rY"}), "a", {"YX"}, 1, 2, {}},
        {"a line exactly as wide as the window leaves no empty row",
         messageLines({sectionLine("a"), std::string(50, 'W'), "next"}), "a",
         {std::string(50, 'W'), "next"}, 1, 3, {}},
        {"a line wider than the window overwrites its own row",
         messageLines({sectionLine("a"), std::string(50, 'A') + "BC", "next"}), "a",
         {"BC" + std::string(48, 'A'), "next"}, 1, 3, {}},
        {"14 lines fit without scrolling", numberedSection(14), "long", numberedRows(1, 14), 1,
         15, {}},
        {"the 15th line end scrolls the window one row", numberedSection(15), "long",
         numberedRows(2, 15), 1, 15, {}},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The state and the screen are shared by all cases, so each one needs this reset;
        // otherwise rows and cursor left by the case before would count against it.
        prepareDialogWindow(&state);
        useMessageText(&state, c.text);
        EXPECT_EQ(showRunSection(&state, c.name), 0);
        expectRendered(c);
    }
}

// The text is read in pieces: a section line, a body line and an escape are found and shown
// wherever a piece's edge falls in them.
TEST(ShowSection, PieceEdgesAnywhereInTheTextChangeNothing) {
    InstallState state;
    // The "pad" section line takes 5 bytes with its NUL and the padding one more for its own, so
    // the 0xFF of "welcome" moves from offset 246 to 281 one byte at a time, and the body moves
    // with it.
    for (size_t pad = 240; pad <= 275; ++pad) {
        SCOPED_TRACE("section after " + std::to_string(pad) + " bytes of padding");
        RenderCase c{"", messageLines({sectionLine("pad"), std::string(pad, 'p'),
                                       sectionLine("welcome"), "x%!yz", "w"}),
                     "welcome", {"xyz", "w"}, 1, 3, {"THHP", "TP"}};
        prepareDialogWindow(&state);
        useMessageText(&state, c.text);
        EXPECT_EQ(showRunSection(&state, c.name), 0);
        expectRendered(c);
    }
}

struct MissingCase {
    const char* title;
    std::string text;
    const char* name;
    size_t size;   // messageSize; npos for the whole text
};

// A failed lookup returns -1 and must have no side effect on the screen, unlike an empty section,
// which returns 0 and sets the text attribute.
TEST(ShowSection, MissingSectionWritesNothingAndKeepsAttributeAndCursor) {
    InstallState state;
    // The size of 3 in the last case covers 0xFF, "d" and "i"; the "r" that would complete the
    // match lies just past it.
    const MissingCase cases[] = {
        {"no section of that name", messageLines({sectionLine("welcome"), "Hi"}), "done",
         std::string::npos},
        {"a section whose name only begins with the asked one",
         messageLines({sectionLine("directory"), "Hi"}), "dir", std::string::npos},
        {"the asked name is longer than the section's",
         messageLines({sectionLine("dir"), "Hi"}), "directory", std::string::npos},
        {"case counts", messageLines({sectionLine("Welcome"), "Hi"}), "welcome",
         std::string::npos},
        {"a body line holding the name is no section line",
         messageLines({"welcome", sectionLine("x"), "welcome"}), "welcome", std::string::npos},
        {"an empty text", "", "welcome", std::string::npos},
        {"a section line cut off by the end of the text", "\xFF" "di", "dir",
         std::string::npos},
        {"bytes beyond the message size are not compared", messageLines({"\xFF" "dir"}), "dir",
         3},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.title);
        prepareDialogWindow(&state);
        useMessageText(&state, c.text, c.size);
        // An attribute and a cursor position that neither the preparation nor a shown section
        // would leave, so that a change to either is noticed.
        conSetAttr(ATTR_FIELD);
        conGoto(5, 7);
        ScreenModel before = screenModel;
        EXPECT_EQ(showRunSection(&state, c.name), -1);
        // Compares the cells of the whole screen, inside and outside the window.
        EXPECT_EQ(memcmp(screenModel.cells, before.cells, sizeof before.cells), 0);
        EXPECT_EQ(screenModel.attr, ATTR_FIELD);
        EXPECT_EQ(conWhereX(), 5);
        EXPECT_EQ(conWhereY(), 7);
    }
}

struct BadEndCase {
    const char* title;
    std::string text;
    size_t size;   // messageSize; npos for the whole text
    std::vector<std::string> rows;
    int cursorX;
    int cursorY;
};

// The text's last line without its NUL, or a lone "%" at its end: shown up to the text's end,
// never read beyond it.
TEST(ShowSection, TextBrokenAtItsEndIsShownUpToItsEnd) {
    InstallState state;
    // The sizes count whole lines with their NULs: 0xFF, "a" and NUL make 3 bytes, "ab" and NUL 3
    // more, so 8 ends right after "cd". In the last case 3 plus "ab%" makes 6, which leaves the
    // "k" outside. Without a NUL no line end is written, so the cursor stays behind the last
    // character.
    const BadEndCase cases[] = {
        {"a last line without its NUL shows without a line end",
         messageLines({sectionLine("a"), "ab"}) + "cd", std::string::npos, {"ab", "cd"}, 3, 2},
        {"a lone percent sign ending the text shows nothing",
         messageLines({sectionLine("a")}) + "ab%", std::string::npos, {"ab"}, 3, 1},
        {"a lone percent sign as the last line shows nothing",
         messageLines({sectionLine("a"), "ab"}) + "%", std::string::npos, {"ab"}, 1, 2},
        {"a section line without its NUL is an empty section",
         messageLines({"x"}) + "\xFF" "a", std::string::npos, {}, 1, 1},
        {"bytes beyond the message size are not shown",
         messageLines({sectionLine("a"), "ab"}) + "cd" + messageLines({"XY"}), 8, {"ab", "cd"}, 3,
         2},
        {"a percent sign at the message size takes no letter beyond it",
         messageLines({sectionLine("a")}) + "ab%k", 6, {"ab"}, 3, 1},
    };
    for (const BadEndCase& c : cases) {
        SCOPED_TRACE(c.title);
        prepareDialogWindow(&state);
        useMessageText(&state, c.text, c.size);
        EXPECT_EQ(showRunSection(&state, "a"), 0);
        // The empty attribute list leaves these cases to be judged by rows and cursor, besides the
        // checks made for every case.
        expectRendered(RenderCase{c.title, c.text, "a", c.rows, c.cursorX, c.cursorY, {}});
    }
}

struct ValueCase {
    const char* title;
    int32_t freeKb;
    // Signed 16 bits, so the pattern 0x8000 is shown as -32768 and 0xFFFF as -1.
    int16_t requiredKb;
    const char* label;   // nullptr: the label as the run starts
    // The bars come from the body "%f|%k|%v|" and mark where each value ends, so an empty label
    // still shows, as "0|0||".
    std::string shown;
};

TEST(ShowSection, WritesFreeSpaceRequiredSpaceAndVersionLabel) {
    InstallState state;
    const ValueCase cases[] = {
        {"before the values are set", 0, 0, nullptr, "0|0|UNKNOWN|"},
        {"after the values are set", 51200, 1234, "1.2 (1994)", "51200|1234|1.2 (1994)|"},
        {"required space with its top bit set is negative", 7, (int16_t)0x8000, nullptr,
         "7|-32768|UNKNOWN|"},
        {"required space of 0xFFFF", 7, (int16_t)0xFFFF, nullptr, "7|-1|UNKNOWN|"},
        {"the most negative free space", INT32_MIN, 0, nullptr, "-2147483648|0|UNKNOWN|"},
        {"an empty label", 0, 0, "", "0|0||"},
        {"a label filling its 32 bytes without a NUL", 0, 0,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "0|0|ABCDEFGHIJKLMNOPQRSTUVWXYZ012345|"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.title);
        prepareDialogWindow(&state);
        useMessageText(&state, messageLines({sectionLine("rev"), "%f|%k|%v|"}));
        // The values are set after the preparation, which would otherwise put back 0, 0 and
        // UNKNOWN.
        state.shown.freeKb = c.freeKb;
        state.shown.requiredKb = c.requiredKb;
        if (c.label != nullptr) {
            // Clearing first removes the starting label, so a shorter one ends in NULs and an
            // empty one is really empty. The copy is capped at the field's size: the 32-character
            // label fills it with no NUL, and the renderer has to stop at the field's end.
            memset(state.shown.versionLabel, 0, sizeof state.shown.versionLabel);
            memcpy(state.shown.versionLabel, c.label, strnlen(c.label, sizeof state.shown.versionLabel));
        }
        EXPECT_EQ(showRunSection(&state, "rev"), 0);
        EXPECT_EQ(dialogRowText(1), padded(c.shown));
    }
}

TEST(ShowSection, FieldMarkStoresTheCursorsWindowPosition) {
    InstallState state;
    prepareDialogWindow(&state);
    useMessageText(&state, messageLines({sectionLine("dir"), "Where to?", "", "Path: %d"}));
    EXPECT_EQ(showRunSection(&state, "dir"), 0);
    // "Path: " fills six columns, so the mark stands at column 7; the empty line before it takes
    // row 2 and puts it on row 3.
    EXPECT_EQ(state.field.x, 7);
    EXPECT_EQ(state.field.y, 3);
}

TEST(ShowSection, LastFieldMarkWinsWithinAndAcrossSections) {
    InstallState state;
    // Prepared only once, because the stored position has to carry over from one section to the
    // next.
    prepareDialogWindow(&state);
    useMessageText(&state, messageLines({sectionLine("one"), "%d a", "  b%d", sectionLine("none"), "x",
                                 sectionLine("two"), "   x%d"}));
    EXPECT_EQ(showRunSection(&state, "none"), 0);
    // The position the state starts with, which a section without a mark leaves alone.
    EXPECT_EQ(state.field.x, 3);
    EXPECT_EQ(state.field.y, 8);
    // Brings the cursor back to the window's top left, so that each section's rows count from 1,
    // without touching the stored field position.
    conClear();
    EXPECT_EQ(showRunSection(&state, "one"), 0);
    // The first mark stores 1, 1 and the second replaces it: after "  b" on the second line the
    // cursor is at column 4, row 2.
    EXPECT_EQ(state.field.x, 4);
    EXPECT_EQ(state.field.y, 2);
    conClear();
    EXPECT_EQ(showRunSection(&state, "none"), 0);
    EXPECT_EQ(state.field.x, 4);
    EXPECT_EQ(state.field.y, 2);
    conClear();
    EXPECT_EQ(showRunSection(&state, "two"), 0);
    EXPECT_EQ(state.field.x, 5);
    EXPECT_EQ(state.field.y, 1);
}

}  // namespace
