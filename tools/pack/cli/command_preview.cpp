// dosinst-pack preview: every screen of an installer as the installer draws it. Each screen is
// made by the installer's own procedures over the host's screen model: the frame is painted, the
// header read and the blocks decoded as at the start of a run, then the screen's section is
// written into the dialog window (the directory prompt with its field, the copying with the file
// list that the installer's extraction writes, into a scratch drive C: that takes the files'
// names and dates but not their data). Only the values the
// escapes show are chosen here, where a real run would measure them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/install_header.h"
#include "archive/version_record.h"
#include "dialogs/line_editor.h"
#include "dialogs/screen_layout.h"
#include "driver/dialog_sequence.h"
#include "driver/file_extraction.h"
#include "driver/free_space.h"
#include "driver/program_frame.h"
#include "driver/run_state.h"
#include "pack/cli/command_table.h"
#include "common/utf8.h"
#include "pack/authoring/installer_screen.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"
#include "pack/authoring/screen_picture.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "common/cp437.h"
#include "platform/host/host_dos.h"
#include "target_dir/target_path.h"

namespace {

// The font the pictures are drawn with unless --font names another, and the Debian package that
// holds it (the .deb recommends it).
const char* const PREVIEW_FONT = "/usr/share/consolefonts/Uni2-VGA16.psf.gz";
const char* const PREVIEW_FONT_PACKAGE = "console-setup-linux";

struct PreviewOptions {
    std::string file;
    std::string screen;            // empty: every screen the installer can show
    std::string format = "text";   // text, ansi or png
    std::string output;            // empty: standard output
    int freeKb = -1;               // -1: the defaults of docs/dosinst-pack.md
    std::string label;             // empty: the accepted versions' labels
    std::string font = PREVIEW_FONT;
};

struct Shot {
    std::string name;
    ScreenModel screen;
};

// The run of one screen: a scratch directory as drive C:, and the state the installer's own
// procedures read and write, as a run's frame and dialog sequence pass theirs.
struct PreviewRun {
    std::string path;
    std::string drive;
    InstallState state;

    PreviewRun() { startInstallState(&state); }

    ~PreviewRun() {
        forget();
        if (!drive.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(drive, ignored);
        }
    }

    void forget() {
        (void)dosClose(state.archiveFile.handle);
        dosFarRelease(state.blocks, RUN_BLOCK_COUNT);
        startInstallState(&state);
    }

    // The state in which the installer's dialog sequence starts.
    void start() {
        forget();
        std::error_code ignored;
        std::filesystem::remove_all(drive, ignored);
        std::filesystem::create_directories(drive, ignored);
        hostDosReset(drive.c_str());
        hostSetSelfFile(path.c_str());
        conInit();
        paintFrame();
        readInstallHeaderOf(&state, path.c_str());
        if (!headerHasMagic(&state.header)) {
            throw PackError(PACK_EXIT_DAMAGED, path + ": not an installer");
        }
        if (!decodeBlocks(&state)) {
            throw PackError(PACK_EXIT_DAMAGED,
                            path + ": " + (state.failure.kind != RUN_FAILURE_NONE
                                           ? state.failure.text
                                           : "out of memory"));
        }
        state.shown.requiredKb = state.header.requiredKb;
    }

    void showInWindow(int section, const ShownValues& values, bool clear) {
        state.shown = values;
        if (clear) {
            conWindow(LAYOUT_WINDOW_LEFT, LAYOUT_WINDOW_TOP, LAYOUT_WINDOW_RIGHT,
                      LAYOUT_WINDOW_BOTTOM);
            conSetAttr(ATTR_TEXT);
            conClear();
        }
        (void)showSection(&state.blocks[RUN_BLOCK_MESSAGE], state.header.messageSize,
                          DIALOG_SECTION_NAMES[section], &state.shown, &state.field);
    }
};

std::vector<std::string> labelsOf(const InstallState& state) {
    std::vector<std::string> labels;
    for (int16_t i = 0; i < state.header.versionCount; ++i) {
        uint8_t bytes[VERSION_RECORD_SIZE];
        dosFarGet(&state.blocks[RUN_BLOCK_VERSIONS], (uint16_t)(i * VERSION_RECORD_SIZE), bytes,
                  VERSION_RECORD_SIZE);
        VersionRecord record;
        readVersionRecord(bytes, &record);
        if (i == 0 || record.isLabel != 0) {
            size_t length = strnlen(record.name, VERSION_NAME_SIZE - 1);
            labels.emplace_back(record.name, length);
        }
    }
    return labels;
}

std::string labelArgument(const std::string& text) {
    std::string bytes = cp437Argument(text, "--label");
    if (bytes.size() > VERSION_LABEL_MAX) {
        throw PackError(PACK_EXIT_USAGE, "--label \"" + text + "\" is longer than " +
                                             std::to_string(VERSION_LABEL_MAX) + " characters");
    }
    return bytes;
}

int sectionNumber(const std::string& name) {
    for (int i = 0; i < DIALOG_SECTION_COUNT; ++i) {
        if (name == DIALOG_SECTION_NAMES[i]) {
            return i;
        }
    }
    return -1;
}

std::vector<Shot> makeShots(const PreviewOptions& options) {
    SignalHold hold;   // made before the run, so that the run's scratch drive goes first
    PreviewRun run;
    run.path = options.file;
    run.drive = makeScratchDirectory();
    if (run.drive.empty()) {
        throw PackError(PACK_EXIT_DAMAGED, "cannot make a scratch directory for the preview");
    }

    run.start();
    const InstallState& state = run.state;
    std::vector<std::string> labels = labelsOf(state);
    bool update = state.header.versionCount != 0;
    int16_t requiredKb = state.header.requiredKb;
    std::string label = options.label.empty() ? "" : labelArgument(options.label);
    std::string unknown = UNKNOWN_VERSION_LABEL;
    std::string found = !label.empty() ? label : !labels.empty() ? labels.front() : unknown;
    std::string tried = !label.empty() ? label : !labels.empty() ? labels.back() : unknown;
    std::string after = update ? found : unknown;
    int32_t freeShort = options.freeKb >= 0 ? options.freeKb : std::max(0, requiredKb - 1);
    // 65,535 clusters of 32 KB: the largest volume DOS reports.
    int32_t freeAfter = options.freeKb >= 0 ? options.freeKb : freeSpaceKb(65535, 64, 512);

    std::vector<int> wanted;
    if (!options.screen.empty()) {
        wanted.push_back(sectionNumber(options.screen));
    } else {
        for (int i = 0; i < DIALOG_SECTION_COUNT; ++i) {
            if (sectionCanShow(i, state.header.versionCount, requiredKb)) {
                wanted.push_back(i);
            }
        }
    }

    std::vector<Shot> shots;
    bool copied = false;
    ScreenModel installing{}, done{};
    for (int section : wanted) {
        if (section == DIALOG_SECTION_INSTALLING || section == DIALOG_SECTION_DONE) {
            if (!copied) {
                run.start();
                run.showInWindow(DIALOG_SECTION_INSTALLING, shownValues(freeAfter, requiredKb, after), true);
                // The list shows names and results only: the data is decoded and checked as
                // in a run, never kept, so an archive of any size previews in no disk space.
                hostDiscardFileData(true);
                bool extracted = extractFiles(&run.state.archive, &run.state.failure);
                hostDiscardFileData(false);
                if (!extracted && run.state.failure.kind != RUN_FAILURE_NONE) {
                    packWarning(options.file + ": " + run.state.failure.text);
                }
                installing = screenModel;
                run.showInWindow(DIALOG_SECTION_DONE, shownValues(freeAfter, requiredKb, after), false);
                done = screenModel;
                copied = true;
            }
            shots.push_back(Shot{DIALOG_SECTION_NAMES[section],
                                 section == DIALOG_SECTION_INSTALLING ? installing : done});
            continue;
        }
        run.start();
        ShownValues values = shownValues(0, requiredKb, UNKNOWN_VERSION_LABEL);
        switch (section) {
        case DIALOG_SECTION_REV:
            values = shownValues(0, requiredKb, found);
            break;
        case DIALOG_SECTION_NOREV:
            values = shownValues(0, requiredKb, tried);
            break;
        case DIALOG_SECTION_NOSPACE:
            values = shownValues(freeShort, requiredKb, after);
            break;
        case DIALOG_SECTION_COPYINFO:
        case DIALOG_SECTION_CONFIG:
            values = shownValues(freeAfter, requiredKb, after);
            break;
        default:
            break;
        }
        // The prompt comes after "welcome", whose %d, as any section's, moves the field the
        // prompt draws when [dir] has none: shown first, as in a run, for its place.
        if (section == DIALOG_SECTION_DIR) {
            run.showInWindow(DIALOG_SECTION_WELCOME, values, true);
        }
        run.showInWindow(section, values, true);
        if (section == DIALOG_SECTION_DIR) {
            takeDefaultDirectory(&run.state);
            conSetAttr(ATTR_FIELD);
            // The device answers Esc at once: the field is drawn as the editor shows it while it
            // waits, with the cursor behind the text.
            (void)editLine(run.state.field.x, run.state.field.y, run.state.targetDir,
                           LAYOUT_FIELD_WIDTH, TARGET_PATH_REFUSED);
            screenModel.cursorShape = CON_CURSOR_NORMAL;
        }
        shots.push_back(Shot{DIALOG_SECTION_NAMES[section], screenModel});
    }
    return shots;
}

void writeOutput(const PreviewOptions& options, const std::string& text) {
    if (options.output.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        flushStandardOutput();
        return;
    }
    commitOutput(claimOutput(options.output, {options.file}),
                 std::vector<uint8_t>(text.begin(), text.end()), false);
}

int runPreview(const PreviewOptions& options) {
    struct stat info;
    if (stat(options.file.c_str(), &info) != 0) {
        throw PackError(PACK_EXIT_DAMAGED, options.file + ": no such file");
    }
    // Refuses what is no regular file, without blocking on it, before the installer's own
    // procedures open it.
    checkInputFile(options.file, PACK_LIMIT_INSTALLER, "an installer");
    if (options.format == "png" && options.output.empty()) {
        throw PackError(PACK_EXIT_USAGE, "--format png needs -o: a file for one screen, a "
                                         "directory for several");
    }
    ConsoleFont font;
    if (options.format == "png") {
        std::string error;
        if (options.font == PREVIEW_FONT && access(PREVIEW_FONT, F_OK) != 0) {
            throw PackError(PACK_EXIT_DAMAGED,
                            std::string("no font for the pictures: ") + PREVIEW_FONT +
                                " is missing; install the package " + PREVIEW_FONT_PACKAGE +
                                ", or name a PSF console font with --font");
        }
        if (!loadConsoleFont(options.font, &font, &error)) {
            throw PackError(PACK_EXIT_DAMAGED, error);
        }
    }
    std::vector<Shot> shots = makeShots(options);
    if (options.format == "png") {
        if (shots.size() == 1) {
            std::vector<uint8_t> png;
            std::string error;
            if (!screenPng(shots[0].screen, font, &png, &error)) {
                throw PackError(PACK_EXIT_DAMAGED, error);
            }
            commitOutput(claimOutput(options.output, {options.file}), png, false);
            return PACK_EXIT_OK;
        }
        std::error_code made;
        std::filesystem::create_directories(options.output, made);
        int directory = open(options.output.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (made || directory < 0) {
            throw PackError(PACK_EXIT_DAMAGED,
                            options.output + ": cannot make or open the directory for the pictures");
        }
        for (const Shot& shot : shots) {
            std::vector<uint8_t> png;
            std::string error;
            if (!screenPng(shot.screen, font, &png, &error) ||
                !writeFileInDirectory(directory, shot.name + ".png", png, time(nullptr), false,
                                      &error)) {
                close(directory);
                throw PackError(PACK_EXIT_DAMAGED, options.output + "/" + shot.name + ".png: " + error);
            }
        }
        close(directory);
        return PACK_EXIT_OK;
    }
    std::string text;
    for (const Shot& shot : shots) {
        if (shots.size() > 1) {
            text += "[" + shot.name + "]\n";
        }
        text += options.format == "ansi" ? screenAnsi(shot.screen) : screenText(shot.screen);
    }
    writeOutput(options, text);
    return PACK_EXIT_OK;
}

// The options as the command line gives them.
PreviewOptions parsed;

void declarePreview(CLI::App* command) {
    command->add_option("FILE", parsed.file, "DOS-format or host installer")->required();
    command->add_option("--screen", parsed.screen, "Only this screen")
        ->check(CLI::IsMember(std::vector<std::string>(
            DIALOG_SECTION_NAMES, DIALOG_SECTION_NAMES + DIALOG_SECTION_COUNT)));
    command->add_option("--format", parsed.format,
                        "text (default): 25 lines of 80 characters; ansi: the same in "
                        "colour; png: a picture")
        ->check(CLI::IsMember({"text", "ansi", "png"}));
    command->add_option("-o,--output", parsed.output,
                        "Write here instead of standard output; for png, the picture of "
                        "one screen, or a directory for several");
    command->add_option("--free-kb", parsed.freeKb,
                        "Free space %f shows on nospace and after (default: 1 KB less than "
                        "needed on nospace, 2097120 after)")
        ->check(CLI::Range(0, 2147483647));
    command->add_option("--label", parsed.label,
                        "Earlier version %v shows on rev, norev and after (default: the "
                        "first accepted, the last on norev)");
    command->footer(
        "Each screen is made by the installer's own frame, renderer, line editor and file\n"
        "extraction on the host's screen model (the copying decodes every file but keeps only\n"
        "names and dates, in a scratch drive C:).\n"
        "Without --screen: every screen the installer can show for this package, each headed\n"
        "by [NAME] in text and ansi, NAME.png in the -o directory for png. See dosinst-pack(1).");
    command->add_option("--font", parsed.font,
                        "PSF console font of the pictures (default: " + parsed.font + ")");
}

int runPreviewCommand(const CLI::App&) {
    return runPreview(parsed);
}

}  // namespace

const PackCommand PACK_COMMAND_PREVIEW = {
    "preview", "Draw every screen of an installer as the installer draws it.", declarePreview,
    runPreviewCommand};
