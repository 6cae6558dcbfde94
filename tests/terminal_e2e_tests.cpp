// The real dosinst program in a terminal: the frame as a user sees it at several terminal sizes
// and colour depths, the parameter complaint, the refusal of an unusable terminal, and the
// terminal given back on every way out, with an unfinished file removed first.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

const char TITLE_TEXT[] = "dosinst Install  (C) the dosinst authors";
const char HELP_TEXT[] = " Enter - Continue  ESC - Exit";
const char SHADE[] = "\xE2\x96\x92";   // U+2592, the glyph of 0xB1

// ANSI colour numbers of the frame's attributes: 0x1F bright white on blue, 0x17 light grey on
// blue, 0x7E yellow on light grey.
const int ANSI_BLUE = 4;
const int ANSI_LIGHT_GREY = 7;
const int ANSI_BRIGHT_WHITE = 15;
const int ANSI_YELLOW = 11;

std::string describeCell(const e2e::PaneCell& cell) {
    std::string text = "\"";
    text.append(cell.text).append("\" fg ").append(std::to_string(cell.fg));
    text.append(" bg ").append(std::to_string(cell.bg)).append(cell.bold ? " bold" : "");
    return text;
}

// Empty when the pane shows the frame of an 80 x 25 screen at (originX, originY) (0-based),
// cut to columns x rows; otherwise what differs.
std::string checkFrame(const e2e::PaneScreen& screen, int columns, int rows, int originX,
                       int originY, bool asciiLocale) {
    auto cellAt = [&](int x, int y) { return screen.at(originX + x, originY + y); };
    if (screen.text(originY + 1, originX + 21, 40) != TITLE_TEXT) {
        return "title row reads \"" + screen.text(originY + 1, originX + 1, 80) + "\"";
    }
    e2e::PaneCell title = cellAt(21, 1);
    if (e2e::brightForeground(title) != ANSI_BRIGHT_WHITE || title.bg != ANSI_BLUE) {
        return "title cell " + describeCell(title);
    }
    if (rows >= 25) {
        if (screen.text(originY + 25, originX + 1, 29) != HELP_TEXT) {
            return "key-help row reads \"" + screen.text(originY + 25, originX + 1, 80) + "\"";
        }
        e2e::PaneCell help = cellAt(2, 25);
        if (e2e::brightForeground(help) != ANSI_LIGHT_GREY || help.bg != ANSI_BLUE) {
            return "key-help cell " + describeCell(help);
        }
    }
    // The backdrop lasts longest at the bottom-right end of the screen that is visible.
    int lastX = columns < 80 ? columns : 80;
    int lastY = rows < 25 ? rows : 24;
    e2e::PaneCell backdrop = cellAt(lastX, lastY);
    bool shade = asciiLocale ? backdrop.text == "a" && backdrop.lineDrawing
                             : backdrop.text == SHADE && !backdrop.lineDrawing;
    if (!shade || e2e::brightForeground(backdrop) != ANSI_YELLOW ||
        backdrop.bg != ANSI_LIGHT_GREY) {
        return "backdrop cell " + describeCell(backdrop);
    }
    if (originX > 0) {
        e2e::PaneCell outside = screen.at(originX, originY + 2);
        // Around the screen the terminal is blank and black (or in its own background).
        if (outside.text != " " || (outside.bg != 0 && outside.bg != -1)) {
            return "cell left of the screen " + describeCell(outside);
        }
    }
    return "";
}

struct FrameCase {
    const char* name;
    int columns, rows;
    const char* term;   // nullptr: tmux's own
    int originX, originY;
    bool asciiLocale;   // a locale that is not UTF-8: the shade from the line-drawing set
};

TEST(TerminalFrame, TheFrameIsDrawnAtTheTerminalsSizeAndColourDepth) {
    const FrameCase cases[] = {
        {"exactly 80 x 25", 80, 25, nullptr, 0, 0, false},
        {"larger: centred", 100, 31, nullptr, 10, 3, false},
        {"smaller: what fits", 64, 20, nullptr, 0, 0, false},
        {"eight colours: bright as bold", 80, 25, "screen", 0, 0, false},
        {"a locale that is not UTF-8", 80, 25, nullptr, 0, 0, true},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir temp("frame");
        const std::string& dir = temp.path;
        std::string failure = "never saw the title";
        int status = -1;
        // The frame is on screen for a moment only, before the closing wipe eats it; the program
        // is stopped as soon as the title shows, and a run whose stop came late is repeated.
        for (int attempt = 0; attempt < 4 && !failure.empty(); ++attempt) {
            e2e::Tmux tmux("frame");
            std::vector<std::string> env;
            if (c.term != nullptr) {
                env.push_back(std::string("TERM=") + c.term);
            }
            if (c.asciiLocale) {
                env.push_back("LC_ALL=C");
            }
            ASSERT_TRUE(tmux.startProgram({e2e::dosinstPath()}, dir, c.columns, c.rows, env));
            int pid = tmux.programPid();
            ASSERT_GT(pid, 0);
            if (!tmux.waitForText(TITLE_TEXT)) {
                failure = "never saw the title";
                continue;
            }
            kill(pid, SIGSTOP);
            e2e::PaneScreen screen = tmux.waitForStillScreen();
            failure = checkFrame(screen, c.columns, c.rows, c.originX, c.originY, c.asciiLocale);
            kill(pid, SIGCONT);
            status = tmux.waitForExit();
        }
        EXPECT_EQ(failure, "");
        EXPECT_EQ(status, 0);
    }
}

TEST(TerminalFrame, AnyParameterGetsExactlyTheComplaintAndStatusOne) {
    const char* const parameters[] = {"-x", "/?", ""};
    const std::string complaint = "This install program does not need any parameters.\n";
    for (const char* parameter : parameters) {
        SCOPED_TRACE(std::string("parameter \"") + parameter + "\"");
        // On a terminal: nothing but the line reaches it, not even the set-up of the screen.
        e2e::ProcessResult onTerminal = e2e::runInPty({e2e::dosinstPath(), parameter});
        EXPECT_EQ(onTerminal.output, complaint);
        EXPECT_EQ(onTerminal.status, 1);
        // Through a pipe: the line on standard output, nothing on standard error.
        e2e::ProcessResult piped = e2e::runWithPipes({e2e::dosinstPath(), parameter});
        EXPECT_EQ(piped.output, complaint);
        EXPECT_EQ(piped.errors, "");
        EXPECT_EQ(piped.status, 1);
    }
}

bool isOneCleanLine(const std::string& text) {
    return text.size() > 10 && text.rfind("dosinst: ", 0) == 0 && text.back() == '\n' &&
           text.find('\n') == text.size() - 1 && text.find('\x1b') == std::string::npos;
}

TEST(TerminalFrame, AnUnusableTerminalGetsOneLineAndStatusTwoWithNothingSentToIt) {
    e2e::ProcessResult piped = e2e::runWithPipes({e2e::dosinstPath()}, {"TERM=xterm"});
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(piped.output, "");
    EXPECT_TRUE(isOneCleanLine(piped.errors)) << piped.errors;

    // On a terminal standard error is the terminal too, so the one line is all it receives.
    const char* const terms[] = {"TERM=dumb", "TERM=no-such-terminal-type", "TERM=", "TERM"};
    for (const char* term : terms) {
        SCOPED_TRACE(term);
        e2e::ProcessResult result = e2e::runInPty({e2e::dosinstPath()}, {term});
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(isOneCleanLine(result.output)) << result.output;
    }
}

struct WayOutCase {
    const char* name;
    int signalNumber;   // 0: the program ends by itself
    int status;         // as the shell reports it
};

TEST(TerminalFrame, TheTerminalIsGivenBackOnEveryWayOut) {
    const WayOutCase cases[] = {
        {"normal end", 0, 0},
        {"SIGTERM", SIGTERM, 128 + SIGTERM},
        {"SIGHUP", SIGHUP, 128 + SIGHUP},
        {"SIGINT", SIGINT, 128 + SIGINT},
    };
    for (const WayOutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir temp("restore");
        const std::string& dir = temp.path;
        e2e::Tmux tmux("restore");
        ASSERT_TRUE(tmux.startProgram({e2e::dosinstPath()}, dir));
        ASSERT_TRUE(tmux.waitForText(TITLE_TEXT));
        if (c.signalNumber != 0) {
            int pid = tmux.programPid();
            ASSERT_GT(pid, 0);
            kill(pid, c.signalNumber);
        }
        EXPECT_EQ(tmux.waitForExit(), c.status);
        EXPECT_EQ(tmux.modesAfter(), tmux.modesBefore());
        EXPECT_NE(tmux.modesBefore(), "");
        // Out of the alternate screen, cursor shown, cursor keys back in normal mode.
        EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "0 1 0");
    }
}

struct ReplaceCase {
    const char* name;
    int signalNumber;
    bool replacedFirst;   // a key has given the temporary file its name before the signal
};

TEST(TerminalFrame, ASignalRemovesAnUnfinishedTemporaryFileButNeverAFinishedOne) {
    const ReplaceCase cases[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGINT", SIGINT, false},
        {"SIGTERM after the replace", SIGTERM, true},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::ScopedTempDir temp("replace");
        const std::string& dir = temp.path;
        {
            std::ofstream earlier(dir + "/FILE.DAT", std::ios::binary);
            earlier << "earlier";
        }
        e2e::Tmux tmux("replace");
        ASSERT_TRUE(tmux.startProgram({e2e::testToolPath("replace_probe")}, dir));
        ASSERT_TRUE(tmux.waitForText("writing"));
        if (c.replacedFirst) {
            tmux.sendKeys({"Enter"});
            ASSERT_TRUE(tmux.waitForText("writing replaced"));
        }
        int pid = tmux.programPid();
        ASSERT_GT(pid, 0);
        kill(pid, c.signalNumber);
        EXPECT_EQ(tmux.waitForExit(), 128 + c.signalNumber);
        EXPECT_EQ(tmux.modesAfter(), tmux.modesBefore());
        std::ifstream file(dir + "/FILE.DAT", std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(content, c.replacedFirst ? "partial" : "earlier");
        EXPECT_FALSE(std::filesystem::exists(dir + "/DOSI0000.$$$"));
    }
}

}  // namespace
