// The program frame over the screen model and the test device: the parameter complaint, the two
// wipes, the painted frame and the shutdown, for an installer that carries no archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/program_frame.h"
#include "driver/run_state.h"
#include "platform/console.h"
#include "platform/host/screen_model.h"
#include "platform/host/test_device.h"
#include "test_support.h"

namespace {

// The screen as it stood at each delay, in order.
std::vector<ScreenModel> shownScreens;

void keepShownScreen() {
    shownScreens.push_back(screenModel);
}

class ProgramFrame : public ::testing::Test {
protected:
    void SetUp() override {
        resetScreenModel();
        resetTestDevice();
        shownScreens.clear();
        setTestShowHook(keepShownScreen);
    }
};

std::vector<int> loggedDelays() {
    std::vector<int> delays;
    for (size_t i = 0; i < testEventCount(); ++i) {
        EXPECT_EQ(testEvents()[i].kind, TEST_EVENT_DELAY) << "event " << i;
        delays.push_back(testEvents()[i].value);
    }
    return delays;
}

struct ParameterCase {
    std::vector<const char*> argv;
};

const ParameterCase PARAMETER_CASES[] = {
    {{"SETUP.EXE", "-x"}},
    {{"SETUP.EXE", "/?"}},
    {{"SETUP.EXE", ""}},
    {{"SETUP.EXE", "C:\\GAMES", "-s"}},
};

class ProgramFrameParameters : public ProgramFrame,
                               public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ProgramFrameParameters, AnyParameterGetsTheComplaintAndStatusOneBeforeTheScreenIsTouched) {
    const ParameterCase& c = GetParam();
    screenModel.cells[0][0] = ScreenCell{'Q', 0x42};
    testing::internal::CaptureStdout();
    int status = runInstaller((int)c.argv.size(), c.argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    SCOPED_TRACE("parameters: " + std::to_string(c.argv.size() - 1) + ", first \"" +
                 c.argv[1] + "\"");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "This install program does not need any parameters.\n");
    EXPECT_EQ(testEventCount(), 0u);
    EXPECT_EQ(testShowCount(), 0u);
    EXPECT_EQ(screenModel.cells[0][0].ch, 'Q');
    EXPECT_EQ(screenModel.cells[0][0].attr, 0x42);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFrameParameters, ::testing::ValuesIn(PARAMETER_CASES));

// The backdrop's wipe, the first 104 delays of a run without an archive.
TEST_F(ProgramFrame, WipeLaysOneDiagonalPerTenMillisecondStepFromTopLeftToBottomRight) {
    const char* argv[] = {"SETUP.EXE", nullptr};
    ASSERT_EQ(runInstaller(1, argv), 0);

    std::vector<int> delays = loggedDelays();
    ASSERT_GE(delays.size(), 104u);
    for (size_t i = 0; i < 104; ++i) {
        EXPECT_EQ(delays[i], 10) << "step " << i + 1;
    }
    // After step d exactly the cells of diagonals 1 to d are laid; each step adds its diagonal.
    ASSERT_GE(shownScreens.size(), 104u);
    for (int d = 1; d <= 104; ++d) {
        const ScreenModel& shown = shownScreens[d - 1];
        int laidNow = 0;
        for (int y = 1; y <= 25; ++y) {
            for (int x = 1; x <= 80; ++x) {
                ScreenCell cell = shown.cells[y - 1][x - 1];
                bool laid = cell.ch == 0xB1 && cell.attr == 0x7E;
                bool due = x + y - 1 <= d;
                ASSERT_EQ(laid, due) << "step " << d << ", column " << x << ", row " << y;
                laidNow += (x + y - 1 == d) ? 1 : 0;
            }
        }
        int diagonalLength = std::min({d, 104 - d + 1, 25});
        EXPECT_EQ(laidNow, diagonalLength) << "step " << d;
    }
    // The last cell written is the bottom-right one, and the screen did not scroll for it.
    const ScreenModel& wiped = shownScreens[103];
    EXPECT_EQ(wiped.cells[0][0].ch, 0xB1);
    EXPECT_EQ(wiped.cursorX, 1);
    EXPECT_EQ(wiped.cursorY, 25);
}

TEST_F(ProgramFrame, WithoutAnArchiveTheFrameIsPaintedAndWipedAwayWithStatusZero) {
    const char* argv[] = {"SETUP.EXE", nullptr};
    int status = runInstaller(1, argv);
    EXPECT_EQ(status, 0);

    std::vector<int> delays = loggedDelays();
    EXPECT_EQ(delays.size(), 208u);
    ASSERT_EQ(shownScreens.size(), 208u);

    // The first step of the blank wipe shows the whole frame but its top-left cell.
    const ScreenModel& frame = shownScreens[104];
    screenModel = frame;
    std::string title = screenRowText(1);
    EXPECT_EQ(title.substr(1, 19), std::string(19, ' '));
    EXPECT_EQ(title.substr(20, 40), "dosinst Install  (C) the dosinst authors");
    EXPECT_EQ(title.substr(60), std::string(20, ' '));
    EXPECT_EQ(screenRowText(25), " Enter - Continue  ESC - Exit" + std::string(51, ' '));
    for (int x = 2; x <= 80; ++x) {
        EXPECT_EQ(screenAttrAt(x, 1), 0x1F) << "title, column " << x;
    }
    for (int x = 1; x <= 80; ++x) {
        EXPECT_EQ(screenAttrAt(x, 25), 0x17) << "key help, column " << x;
    }
    for (int y = 2; y <= 24; ++y) {
        for (int x = 1; x <= 80; ++x) {
            if (x + y - 1 > 1) {
                ASSERT_EQ(frame.cells[y - 1][x - 1].ch, 0xB1) << "column " << x << ", row " << y;
                ASSERT_EQ(frame.cells[y - 1][x - 1].attr, 0x7E) << "column " << x << ", row " << y;
            }
        }
    }
    EXPECT_EQ(frame.cursorShape, CON_CURSOR_HIDDEN);
}

TEST_F(ProgramFrame, ShutdownLeavesABlankScreenTheCursorHomeAndShown) {
    const char* argv[] = {"SETUP.EXE", nullptr};
    ASSERT_EQ(runInstaller(1, argv), 0);
    for (int y = 1; y <= 25; ++y) {
        EXPECT_EQ(screenRowText(y), std::string(80, ' ')) << "row " << y;
        for (int x = 1; x <= 80; ++x) {
            ASSERT_EQ(screenAttrAt(x, y), 0x07) << "column " << x << ", row " << y;
        }
    }
    EXPECT_EQ(screenModel.windowLeft, 1);
    EXPECT_EQ(screenModel.windowTop, 1);
    EXPECT_EQ(screenModel.windowRight, 80);
    EXPECT_EQ(screenModel.windowBottom, 25);
    EXPECT_EQ(conWhereX(), 1);
    EXPECT_EQ(conWhereY(), 1);
    EXPECT_EQ(screenModel.cursorShape, CON_CURSOR_NORMAL);
}

TEST_F(ProgramFrame, AFailureNotedDuringTheRunIsReportedAfterTheScreenIsRestored) {
    // A failure can only be noted inside the dialog sequence; one left over from before the
    // frame's own reading shows the same path.
    const char* argv[] = {"SETUP.EXE", nullptr};
    InstallState state;
    startInstallState(&state);
    noteRunFailure(&state.failure, RUN_FAILURE_DAMAGED, "damaged archive: ", "message stream cut short");
    testing::internal::CaptureStderr();
    int status = runInstallerWith(&state, 1, argv);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "dosinst: damaged archive: message stream cut short\n");
    EXPECT_EQ(screenRowText(1), std::string(80, ' '));
    EXPECT_EQ(screenModel.cursorShape, CON_CURSOR_NORMAL);
}

}  // namespace
