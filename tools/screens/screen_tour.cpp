// screen-tour: runs a host installer with the scripted test device instead of the terminal, and
// saves the screen model whenever a dialog screen waits, so that screenshots show exactly the
// cells (code page 437 byte and attribute) the installer wrote.
//
//   screen-tour INSTALLER DRIVE OUTDIR [--free-kb KB] STEP...
//
// DRIVE becomes drive C:. Steps are taken one show of a dialog screen at a time: shot:NAME saves
// the screen as OUTDIR/NAME.screen (80 x 25 cells, character then attribute, row by row, then
// the cursor's column, row and 1 if it shows);
// enter, esc, bs, key:CODE and text:CHARS press keys, which answer that screen; none presses
// nothing (for the pause after "done", whose screen is shown without a key wait). When the steps
// run out, the test device answers Esc. The last step must not start CONFIG.EXE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/program_frame.h"
#include "platform/console.h"
#include "platform/host/host_dos.h"
#include "platform/host/screen_model.h"
#include "platform/host/test_device.h"

namespace {

std::vector<std::string> steps;
size_t nextStep = 0;
std::string outDir;
bool failed = false;

void saveScreen(const std::string& name) {
    std::string path = outDir + "/" + name + ".screen";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "screen-tour: cannot write %s\n", path.c_str());
        failed = true;
        return;
    }
    for (const auto& row : screenModel.cells) {
        for (const ScreenCell& cell : row) {
            std::fputc(cell.ch, out);
            std::fputc(cell.attr, out);
        }
    }
    // The cursor: screen column and row, and whether it shows (the editor shows it while waiting).
    std::fputc(screenModel.cursorX, out);
    std::fputc(screenModel.cursorY, out);
    std::fputc(screenModel.cursorShape == CON_CURSOR_NORMAL ? 1 : 0, out);
    std::fclose(out);
}

void pressStep(const std::string& step) {
    if (step == "enter") {
        pushTestKey(13);
    } else if (step == "esc") {
        pushTestKey(27);
    } else if (step == "bs") {
        pushTestKey(8);
    } else if (step.rfind("key:", 0) == 0) {
        pushTestKey(std::atoi(step.c_str() + 4));
    } else if (step.rfind("text:", 0) == 0) {
        for (size_t i = 5; i < step.size(); ++i) {
            pushTestKey((unsigned char)step[i]);
        }
    } else if (step != "none") {
        std::fprintf(stderr, "screen-tour: unknown step %s\n", step.c_str());
        failed = true;
    }
}

// Called on every show of the model. Only shows while the dialog window is set count, and only
// when no key is waiting: then the screen shown is the one that waits for the next step's keys.
// During the copying no key is pushed, so none is taken away by the poll between two files.
void onShow() {
    bool dialog = screenModel.windowLeft == 16 && screenModel.windowTop == 6;
    if (!dialog || testKeysLeft() != 0 || nextStep >= steps.size()) {
        return;
    }
    while (nextStep < steps.size() && steps[nextStep].rfind("shot:", 0) == 0) {
        saveScreen(steps[nextStep].substr(5));
        ++nextStep;
    }
    if (nextStep < steps.size()) {
        pressStep(steps[nextStep++]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: screen-tour INSTALLER DRIVE OUTDIR [--free-kb KB] STEP...\n");
        return 1;
    }
    const char* installer = argv[1];
    outDir = argv[3];
    int first = 4;
    hostDosReset(argv[2]);
    if (argc > 5 && std::strcmp(argv[4], "--free-kb") == 0) {
        // Clusters of two 512-byte sectors, so that any figure up to 65,535 KB can be stated.
        hostSetDiskFree(std::atoi(argv[5]), 2, 512);
        first = 6;
    }
    steps.assign(argv + first, argv + argc);
    hostSetSelfPath(installer);
    resetTestDevice();
    setTestShowHook(onShow);
    const char* const installerArgs[] = {installer, nullptr};
    int status = runInstaller(1, installerArgs);
    if (nextStep < steps.size()) {
        std::fprintf(stderr, "screen-tour: the run ended with %zu steps left\n", steps.size() - nextStep);
        failed = true;
    }
    return failed ? 1 : status;
}
