// The directory line editor over the screen model and the scripted test device, in the dialog
// window as the "dir" screen uses it.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "dialogs/line_editor.h"
#include "dialogs/screen_layout.h"
#include "dialogs/message_renderer.h"
#include "platform/console.h"
#include "platform/host/screen_model.h"
#include "platform/host/test_device.h"
#include "target_dir/target_path.h"
#include "test_support.h"

namespace {

const int BACKSPACE = CON_KEY_BACKSPACE;
const int HOME[] = {0, CON_SCAN_HOME};
const int LEFT[] = {0, CON_SCAN_LEFT};
const int RIGHT[] = {0, CON_SCAN_RIGHT};
const int END[] = {0, CON_SCAN_END};
const int DEL[] = {0, CON_SCAN_DELETE};

const int DIR_BUFFER_SIZE = 80;
const int DIR_FIELD_WIDTH = 46;

// What the device saw at one key wait.
struct KeyWait {
    int x;        // cursor, screen coordinates
    int y;
    int shape;
    std::string field;   // the field's cells at that moment
};

std::vector<KeyWait> keyWaits;
int watchedRow = 0;      // screen row of the field
int watchedFrom = 0;     // screen columns of the field
int watchedTo = 0;
bool scribbleOnWait = false;

// Show hook. The device also shows the screen before a delay; the editor's only delay is the one
// of its refusal tone, which comes right after the tone starts, so such a show is no key wait.
void recordKeyWait() {
    size_t events = testEventCount();
    if (events > 0 && testEvents()[events - 1].kind == TEST_EVENT_SOUND) {
        return;
    }
    keyWaits.push_back(KeyWait{screenModel.cursorX, screenModel.cursorY, screenModel.cursorShape,
                               screenRowText(watchedRow, watchedFrom, watchedTo)});
    if (scribbleOnWait) {
        // Spoil the field, so that the next wait shows whether the editor drew it again.
        for (int x = watchedFrom; x <= watchedTo; ++x) {
            screenModel.cells[watchedRow - 1][x - 1].ch = '#';
        }
    }
}

// The dialog window, cleared, in the field's attribute, as the "dir" screen calls the editor.
void prepareDialogWindow() {
    resetTestDevice();
    conInit();
    conWindow(LAYOUT_WINDOW_LEFT, LAYOUT_WINDOW_TOP, LAYOUT_WINDOW_RIGHT, LAYOUT_WINDOW_BOTTOM);
    conSetAttr(ATTR_TEXT);
    conClear();
    conSetAttr(ATTR_FIELD);
    keyWaits.clear();
    scribbleOnWait = false;
    setTestShowHook(recordKeyWait);
}

// One editing run: keys pushed in order; x, y in the dialog window.
struct Edit {
    char buffer[DIR_BUFFER_SIZE];
    int result;
};

Edit runEditor(const char* entry, const std::vector<int>& keys, int maxLen = DIR_FIELD_WIDTH,
               int x = 3, int y = 8) {
    Edit edit;
    // Bytes behind the entry's NUL that the editor must not leave in the result.
    memset(edit.buffer, 'Z', sizeof edit.buffer);
    memcpy(edit.buffer, entry, strlen(entry) + 1);
    watchedRow = 5 + y;
    watchedFrom = 15 + x;
    watchedTo = 15 + x + (maxLen > 0 ? maxLen - 1 : 0);
    if (watchedTo > 65) {
        watchedTo = 65;
    }
    pushTestKeys(keys.data(), keys.size());
    edit.result = editLine(x, y, edit.buffer, maxLen, TARGET_PATH_REFUSED);
    return edit;
}

std::vector<int> keysOf(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> keys;
    for (const std::vector<int>& part : parts) {
        keys.insert(keys.end(), part.begin(), part.end());
    }
    return keys;
}

std::vector<int> ext(const int (&pair)[2]) {
    return {pair[0], pair[1]};
}

// The device events other than handed-out keys.
std::vector<TestEvent> soundEvents() {
    std::vector<TestEvent> events;
    for (size_t i = 0; i < testEventCount(); ++i) {
        if (testEvents()[i].kind != TEST_EVENT_KEY) {
            events.push_back(testEvents()[i]);
        }
    }
    return events;
}

// Counts refusal tones in the log, failing if anything else was logged besides them.
int refusalTones() {
    std::vector<TestEvent> events = soundEvents();
    int tones = 0;
    size_t i = 0;
    while (i + 3 <= events.size() && events[i].kind == TEST_EVENT_SOUND) {
        EXPECT_EQ(events[i].value, 300);
        EXPECT_EQ(events[i + 1].kind, TEST_EVENT_DELAY);
        EXPECT_EQ(events[i + 1].value, 20);
        EXPECT_EQ(events[i + 2].kind, TEST_EVENT_NOSOUND);
        ++tones;
        i += 3;
    }
    EXPECT_EQ(i, events.size()) << "events besides refusal tones";
    return tones;
}

struct KeyCase {
    const char* title;
    const char* entry;
    std::vector<int> keys;   // Enter is added at the end
    const char* result;
    int tones;
};

TEST(EditLine, KeysEditTheTextAsTheirTablesSay) {
    const int ESC_SCAN_CODE = 27;   // ']' key: a scan code equal to Esc's code ends nothing
    const KeyCase cases[] = {
        {"typed letters are upper-cased and appended", "", {'c', ':', '\\', 'd', 'o', 's'},
         "C:\\DOS", 0},
        {"digits and punctuation are kept", "", {'1', '.', '_', '-', '~', '!'}, "1._-~!", 0},
        {"codes 127 to 255 are stored unchanged", "", {127, 128, 0xE1, 255}, "\x7F\x80\xE1\xFF", 0},
        {"typing inserts at the cursor", "AC", keysOf({ext(LEFT), {'b'}}), "ABC", 0},
        {"Home moves to the first character", "BC", keysOf({ext(HOME), {'a'}}), "ABC", 0},
        {"End moves behind the text", "AB", keysOf({ext(HOME), ext(END), {'c'}}), "ABC", 0},
        {"Right moves one right", "AC", keysOf({ext(HOME), ext(RIGHT), {'b'}}), "ABC", 0},
        {"Right at the end does nothing", "AB", keysOf({ext(RIGHT), {'c'}}), "ABC", 0},
        {"Left at the start does nothing", "AB", keysOf({ext(HOME), ext(LEFT), {'x'}}), "XAB", 0},
        {"Backspace removes the character left of the cursor", "ABC", {BACKSPACE}, "AB", 0},
        {"Backspace in the middle", "ABC", keysOf({ext(LEFT), {BACKSPACE}, {'x'}}), "AXC", 0},
        {"Backspace at the start does nothing", "AB", keysOf({ext(HOME), {BACKSPACE}}), "AB",
         0},
        {"Del removes the character at the cursor", "ABC", keysOf({ext(HOME), ext(DEL), {'x'}}),
         "XBC", 0},
        {"Del at the end does nothing", "AB", keysOf({ext(DEL), {'c'}}), "ABC", 0},
        {"Ins, arrows up and down, page keys, F1 and F10 do nothing", "AB",
         {0, 82, 0, 72, 0, 80, 0, 73, 0, 81, 0, 59, 0, 68, 'c'}, "ABC", 0},
        {"an extended key whose scan code equals Enter or Esc goes on editing", "AB",
         {0, CON_KEY_ENTER, 0, ESC_SCAN_CODE, 'c'}, "ABC", 0},
        {"the entry text's lower case is kept", "c:\\prog", {'x'}, "c:\\progX", 0},
        {"space is refused", "AB", {' '}, "AB", 1},
        {"Tab, Ctrl-C and code 1 are refused", "AB", {9, 3, 1}, "AB", 3},
        {"the forbidden characters are refused", "AB",
         {'*', '?', ';', '<', '>', '[', ']', '"', '+', '='}, "AB", 10},
        {"refusals leave the cursor where it was", "AC", keysOf({ext(LEFT), {' ', '*', 'b'}}),
         "ABC", 2},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.title);
        prepareDialogWindow();
        std::vector<int> keys = c.keys;
        keys.push_back(CON_KEY_ENTER);
        Edit edit = runEditor(c.entry, keys);
        EXPECT_EQ(edit.result, CON_KEY_ENTER);
        EXPECT_STREQ(edit.buffer, c.result);
        // The field as last drawn, before Enter: the text, blanks behind it (window column 3).
        std::string field = c.result;
        field.resize(DIR_FIELD_WIDTH, ' ');
        EXPECT_EQ(screenRowText(13, 18, 18 + DIR_FIELD_WIDTH - 1), field);
        EXPECT_EQ(refusalTones(), c.tones);
        EXPECT_EQ(testKeysLeft(), 0u);
    }
}

TEST(EditLine, FullFieldRefusesTypingWithTheTone) {
    prepareDialogWindow();
    Edit edit = runEditor("ABCDE", {'f', BACKSPACE, 'x', CON_KEY_ENTER}, 5);
    EXPECT_STREQ(edit.buffer, "ABCDX");
    EXPECT_EQ(refusalTones(), 1);
}

TEST(EditLine, EscReturnsWithTheEditsKeptAndTheNulWritten) {
    prepareDialogWindow();
    // The text grows past the entry's NUL, into bytes that held no text.
    Edit edit = runEditor("ABCD", {BACKSPACE, 'x', 'y', CON_KEY_ESC});
    EXPECT_EQ(edit.result, CON_KEY_ESC);
    EXPECT_STREQ(edit.buffer, "ABCXY");
}

TEST(EditLine, DrawsTheWholeFieldInTheCurrentAttribute) {
    prepareDialogWindow();
    Edit edit = runEditor("c:\\prog", {CON_KEY_ENTER}, DIR_FIELD_WIDTH, 3, 8);
    EXPECT_EQ(edit.result, CON_KEY_ENTER);
    // Window column 3, row 8 is screen column 18, row 13.
    EXPECT_EQ(screenRowText(13, 16, 65),
              "  c:\\prog" + std::string(DIR_FIELD_WIDTH - 7, ' ') + "  ");
    for (int x = 18; x < 18 + DIR_FIELD_WIDTH; ++x) {
        EXPECT_EQ(screenAttrAt(x, 13), ATTR_FIELD) << "column " << x;
    }
    EXPECT_EQ(screenAttrAt(17, 13), ATTR_TEXT);
    EXPECT_EQ(screenAttrAt(18 + DIR_FIELD_WIDTH, 13), ATTR_TEXT);
    EXPECT_EQ(screenModel.attr, ATTR_FIELD);
}

TEST(EditLine, CursorShowsOnlyWhileWaitingForAKey) {
    prepareDialogWindow();
    Edit edit = runEditor("", {'a', 0, CON_SCAN_LEFT, CON_KEY_ENTER});
    EXPECT_EQ(edit.result, CON_KEY_ENTER);
    ASSERT_EQ(keyWaits.size(), 4u);
    struct Expected {
        int x;
        int shape;
    };
    // The scan code of an extended key is read with the cursor still hidden; it does not move.
    const Expected expected[] = {{18, 2}, {19, 2}, {19, 0}, {18, 2}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keyWaits[i].x, expected[i].x);
        EXPECT_EQ(keyWaits[i].y, 13);
        EXPECT_EQ(keyWaits[i].shape, expected[i].shape);
    }
    EXPECT_EQ(screenModel.cursorShape, CON_CURSOR_HIDDEN);
}

TEST(EditLine, RedrawsTheFieldAfterEveryKey) {
    prepareDialogWindow();
    scribbleOnWait = true;
    // A change, a silent no-op, an ignored extended key and a refusal: each one redraws.
    Edit edit = runEditor("AB", {'c', 0, CON_SCAN_RIGHT, 0, 82, '*', CON_KEY_ENTER}, 5);
    EXPECT_STREQ(edit.buffer, "ABC");
    std::vector<std::string> drawn;
    for (const KeyWait& wait : keyWaits) {
        if (wait.shape == CON_CURSOR_NORMAL) {
            drawn.push_back(wait.field);
        }
    }
    const std::vector<std::string> expected = {"AB   ", "ABC  ", "ABC  ", "ABC  ", "ABC  "};
    EXPECT_EQ(drawn, expected);
}

TEST(EditLine, EntryTextLongerThanTheFieldShowsItsStartAndRefusesTyping) {
    prepareDialogWindow();
    Edit edit = runEditor("ABCDEFG",
                          {'x', BACKSPACE, 'y', BACKSPACE, BACKSPACE, 'z', CON_KEY_ENTER},
                          5, 3, 8);
    EXPECT_STREQ(edit.buffer, "ABCDZ");
    EXPECT_EQ(refusalTones(), 2);
    ASSERT_GE(keyWaits.size(), 2u);
    EXPECT_EQ(keyWaits[0].field, "ABCDE");
    // Only the field's cells are drawn; the cursor stands behind the whole text, beyond the field.
    EXPECT_EQ(screenModel.cells[12][17 + 5].ch, ' ');
    EXPECT_EQ(keyWaits[0].x, 18 + 7);
    EXPECT_EQ(keyWaits[1].x, 18 + 7);
    EXPECT_EQ(keyWaits[2].x, 18 + 6);
}

TEST(EditLine, FieldPastTheWindowsRightEdgeContinuesAtItsLeftColumn) {
    prepareDialogWindow();
    std::string entry;
    for (int i = 0; i < DIR_FIELD_WIDTH; ++i) {
        entry.push_back((char)('A' + i % 26));
    }
    Edit edit = runEditor(entry.c_str(), {0, CON_SCAN_HOME, CON_KEY_ENTER}, DIR_FIELD_WIDTH, 10, 8);
    EXPECT_STREQ(edit.buffer, entry.c_str());
    // Window columns 10 to 50 take the first 41 characters, columns 1 to 5 the last five, on
    // the same row; columns 6 to 9 keep what was there.
    EXPECT_EQ(screenRowText(13, 16, 65),
              entry.substr(41) + "    " + entry.substr(0, 41));
    EXPECT_EQ(screenRowText(14, 16, 65), std::string(50, ' '));
    ASSERT_EQ(keyWaits.size(), 3u);
    // Behind the full text the cursor lies outside the window, so it stays where drawing ended.
    EXPECT_EQ(keyWaits[0].x, 16 + 5);
    EXPECT_EQ(keyWaits[0].y, 13);
    EXPECT_EQ(keyWaits[2].x, 16 + 9);
}

}  // namespace
