// Keys typed into a real terminal (a tmux pane) as the terminal device delivers them, under the
// terminal types a user is likely to have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

struct KeyCase {
    const char* name;
    std::vector<std::string> keys;   // tmux key names, or text when literal
    bool literal;
    const char* codes;               // as the probe lists them; "" when the key is dropped
};

const KeyCase KEY_CASES[] = {
    {"Enter", {"Enter"}, false, "13 "},
    {"Enter as LF", {"C-j"}, false, "13 "},
    {"Esc alone", {"Escape"}, false, "27 "},
    {"Backspace", {"BSpace"}, false, "8 "},
    {"Ctrl-H", {"C-h"}, false, "8 "},
    {"Ctrl-C", {"C-c"}, false, "3 "},
    {"Ctrl-Z", {"C-z"}, false, "26 "},
    {"Tab", {"Tab"}, false, "9 "},
    {"letters", {"aZ s"}, true, "97 90 32 115 "},
    {"Home", {"Home"}, false, "0 71 "},
    {"Up", {"Up"}, false, "0 72 "},
    {"PgUp", {"PPage"}, false, "0 73 "},
    {"Left", {"Left"}, false, "0 75 "},
    {"Right", {"Right"}, false, "0 77 "},
    {"End", {"End"}, false, "0 79 "},
    {"Down", {"Down"}, false, "0 80 "},
    {"PgDn", {"NPage"}, false, "0 81 "},
    {"Ins", {"IC"}, false, "0 82 "},
    {"Del", {"DC"}, false, "0 83 "},
    {"F1", {"F1"}, false, "0 59 "},
    {"F5", {"F5"}, false, "0 63 "},
    {"F10", {"F10"}, false, "0 68 "},
    {"F12 is dropped", {"F12"}, false, ""},
    {"Alt-x is dropped whole", {"M-x"}, false, ""},
    {"Ctrl-Up is dropped whole", {"C-Up"}, false, ""},
    {"e acute", {"\xC3\xA9"}, true, "130 "},
    {"the euro sign has no code", {"\xE2\x82\xAC"}, true, ""},
};

// Runs the probe for each case, types the case's keys and then "!", whose code 33 shows that
// everything before it has been read; row 2 then lists exactly the case's codes and the 33.
void checkKeys(const char* term) {
    ScopedTempDir temp("keys");
    const std::string& dir = temp.path;
    std::vector<std::string> env;
    if (term != nullptr) {
        env.push_back(std::string("TERM=") + term);
    }
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.name);
        e2e::Tmux tmux("keys");
        ASSERT_TRUE(tmux.startProgram({e2e::testToolPath("terminal_probe")}, dir, 80, 25, env));
        ASSERT_TRUE(tmux.waitForText("keys:"));
        tmux.sendKeys(c.keys, c.literal);
        if (c.keys[0] == "Escape") {
            // A lone Esc only counts once nothing follows it for a moment.
            ASSERT_TRUE(tmux.waitForText("27 ")) << tmux.captureText();
        }
        tmux.sendKeys({"!"}, true);
        std::string expected = std::string(c.codes) + "33 ";
        tmux.waitForText("33 ", 10000);
        std::string row = tmux.captureScreen().text(2, 1, 80);
        EXPECT_EQ(row.substr(0, expected.size()), expected);
        EXPECT_EQ(row.substr(expected.size()), std::string(80 - expected.size(), ' '));
    }
}

TEST(TerminalKeys, KeysArriveAsThePcKeyboardWouldDeliverThemUnderTmuxsOwnTerminalType) {
    checkKeys(nullptr);
}

TEST(TerminalKeys, KeysArriveTheSameUnderOtherTerminalTypes) {
    const char* const terms[] = {"screen", "xterm-256color"};
    for (const char* term : terms) {
        SCOPED_TRACE(term);
        checkKeys(term);
    }
}

TEST(TerminalScreen, AResizedTerminalShowsTheScreenCentredAgain) {
    ScopedTempDir temp("resize");
    const std::string& dir = temp.path;
    e2e::Tmux tmux("resize");
    ASSERT_TRUE(tmux.startProgram({e2e::testToolPath("terminal_probe")}, dir, 80, 25));
    ASSERT_TRUE(tmux.waitForText("keys:"));
    EXPECT_EQ(tmux.captureScreen().text(1, 1, 5), "keys:");
    tmux.run({"resize-window", "-t", "main", "-x", "100", "-y", "31"});
    // The next key wait follows the new size; a key makes the result visible either way.
    tmux.sendKeys({"x"}, true);
    ASSERT_TRUE(tmux.waitForText("120 "));
    e2e::PaneScreen screen = tmux.captureScreen();
    EXPECT_EQ(screen.text(4, 11, 5), "keys:");
    EXPECT_EQ(screen.text(5, 11, 4), "120 ");
    EXPECT_EQ(screen.text(1, 1, 100), std::string(100, ' '));
}

}  // namespace
