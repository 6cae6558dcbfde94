// The warnings of `build`. Everything about how a section looks comes from the installer's own
// renderer (probeSection); this file only decides which renderings to make and what their screen
// means for the author.
#include "pack/authoring/package_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "archive/archive_source.h"
#include "archive/file_record.h"
#include "common/cp437.h"
#include "common/utf8.h"
#include "dialogs/screen_layout.h"
#include "driver/dialog_sequence.h"
#include "driver/file_extraction.h"
#include "driver/free_space.h"
#include "driver/program_frame.h"
#include "pack/authoring/installer_screen.h"
#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"
#include "platform/dos_name_rules.h"
#include "platform/host/host_dos.h"
#include "platform/host/host_names.h"
#include "target_dir/target_path.h"

namespace {

// Finds what would look wrong on the installer's screens and turns it into warnings, and judges
// the default directory. For the messages, the text is split into lines and sections once, then
// each section is rendered through probes and the written cells are examined; warnings that point
// into the text are sorted by offset and those about the package follow. The probes share one
// global screen model, so a check must read or copy it before the next probe. The directory check
// works alone and can also refuse its value. The window bounds are inclusive, hence the + 1.
const int WINDOW_WIDTH = LAYOUT_WINDOW_RIGHT - LAYOUT_WINDOW_LEFT + 1;
const int WINDOW_HEIGHT = LAYOUT_WINDOW_BOTTOM - LAYOUT_WINDOW_TOP + 1;

std::string lowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        // The cast matters for code page 437 bytes above 7F, which may be negative as plain char
        // and are then outside what tolower accepts.
        c = (char)std::tolower((unsigned char)c);
    }
    return lower;
}

struct TextLine {
    size_t start;   // first byte
    size_t end;     // its NUL, or the end of the text
};

// The header and body numbers index Checker::lines; they are not offsets into the text. The name
// holds the raw bytes behind the section mark, so it needs converting before it goes into a
// message.
struct Section {
    size_t header;              // index of the section line
    std::string name;
    std::vector<size_t> body;   // indices of the body lines
};

// State of one run over a package's messages. It refers to the package and its text, which must
// outlive it, and split must run before the checks because they work on lines and sections.
struct Checker {
    const Package& package;
    const std::vector<uint8_t>& text;
    std::vector<std::string> labels;   // the accepted versions', as the installer shows them
    std::vector<TextLine> lines;
    std::vector<Section> sections;
    std::vector<std::pair<size_t, PackWarning>> located;   // by the text offset they point at
    std::vector<PackWarning> warnings;                     // about the package as a whole

    std::string where(size_t offset) const {
        // The built-in wording has no places, so its warnings carry an empty place and
        // formatWarning puts the tool's name there.
        if (offset >= package.messagePlaces.size()) {
            return "";
        }
        const MessageSourcePlace& place = package.messagePlaces[offset];
        return messageSourceName(package) + ":" + std::to_string(place.line) + ":" +
               std::to_string(place.column);
    }

    void warn(size_t offset, const std::string& message) {
        // The offset is kept beside the warning as the sort key, since the checks do not run in
        // text order.
        located.emplace_back(offset, PackWarning{where(offset), message});
    }

    void warnPackage(const std::string& message) {
        warnings.push_back(PackWarning{"", message});
    }

    // The lines and sections as the installer reads them (dialogs/message_text.h), which is
    // never past the format's 32,767 bytes.
    void split() {
        // The limit is applied while the size is still a size_t; narrowing first would wrap a long
        // text to a small size.
        uint16_t size = (uint16_t)std::min<size_t>(text.size(), MESSAGE_TEXT_MAX_SIZE);
        FarBlock block = dosFarOfNear(text.data(), size);
        MessageText reader;
        openMessageText(&reader, &block, size);
        for (int16_t at = 0; at < reader.size; at = nextMessageLine(&reader, at)) {
            size_t end = (size_t)messageLineEnd(&reader, at);
            if (isSectionLine(&reader, at)) {
                std::string name(text.begin() + at + 1, text.begin() + (long)end);
                // The line itself is added further down, so lines.size() is its index at this
                // point.
                sections.push_back(Section{lines.size(), name, {}});
            } else if (!sections.empty()) {
                // Lines before the first section are recorded but belong to no body, so the checks
                // of bodies pass over them.
                sections.back().body.push_back(lines.size());
            }
            lines.push_back(TextLine{(size_t)at, end});
        }
    }

    // The built-in wording, whose "config" offers no program it lacks.
    bool builtIn() const {
        return package.messagesPath.empty();
    }

    bool configProgramThere() const {
        // The :: picks the function of the package module; without it the method would call
        // itself.
        return ::configProgramThere(package.archive);
    }

    // Whether a section's body names the configuration program or its switch: a [config] that
    // only closes the installation ("press Enter") offers nothing that could be missing.
    bool offersProgram(const Section& section) const {
        for (size_t index : section.body) {
            std::string line = lowerCase(std::string(text.begin() + (long)lines[index].start,
                                                     text.begin() + (long)lines[index].end));
            if (line.find("config") != std::string::npos || line.find("-s") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Whether the sequence shows this section's screen for this package.
    bool shown(int section) const {
        switch (section) {
        case DIALOG_SECTION_CONFIG:
            // The last screen is always shown. Without a program its section may be left out
            // (a blank last screen by choice); one that is there is checked as any other.
            return configProgramThere() || builtIn() ||
                   firstNamed(DIALOG_SECTION_NAMES[DIALOG_SECTION_CONFIG]) != nullptr;
        default:
            // Only whether earlier versions are accepted is passed on, not how many there are.
            return sectionCanShow(section, labels.empty() ? 0 : 1, package.archive.requiredKb);
        }
    }

    // The widest values the escapes show on this screen: the free space is 0 until measured,
    // below the required space on "nospace", and at most what a DOS volume reports afterwards.
    ShownValues widestValues(int section) const {
        int32_t free = 0;
        switch (section) {
        case DIALOG_SECTION_NOSPACE:
            // The largest amount that still falls short: 499 for 500 required KB, and never below
            // 0.
            free = std::max(0, package.archive.requiredKb - 1);
            break;
        case DIALOG_SECTION_COPYINFO:
        case DIALOG_SECTION_INSTALLING:
        case DIALOG_SECTION_DONE:
        case DIALOG_SECTION_CONFIG:
            // 65,535 clusters of 32 KB: the largest volume DOS reports.
            free = freeSpaceKb(65535, 64, 512);
            break;
        default:
            break;
        }
        std::string label = UNKNOWN_VERSION_LABEL;
        // The label shown when no version is known competes too. Labels are in code page 437, one
        // byte per column, so the longest in bytes is the widest; on a tie the first one stays.
        for (const std::string& candidate : labels) {
            if (candidate.size() > label.size()) {
                label = candidate;
            }
        }
        return shownValues(free, package.archive.requiredKb, label);
    }

    // Wraps a piece of a line as the body of a small section "p", so that it can be rendered
    // without its neighbours. The three bytes in front are the section mark, the name and the
    // header's NUL. The piece gets no NUL of its own, so no line end is rendered after it.
    std::vector<uint8_t> lineAlone(size_t start, size_t end) const {
        std::vector<uint8_t> probe(3 + end - start);
        probe[0] = MESSAGE_SECTION_MARK;
        probe[1] = 'p';
        probe[2] = 0;
        std::copy(text.begin() + (long)start, text.begin() + (long)end, probe.begin() + 3);
        return probe;
    }

    // Whether the line, written alone on a screen-wide row, writes past the window's width.
    static bool runsPast(const std::vector<uint8_t>& probe, const ShownValues& values) {
        (void)probeSection(probe, "p", values, ScreenWindow{1, 1, 80, 1});
        // The probe row starts at screen column 1, so window column x is cell x - 1. In the real
        // window the excess would land on the start of the row and could not be told from the text
        // there; on the wider row it stands apart.
        for (int x = WINDOW_WIDTH + 1; x <= 80; ++x) {
            if (!untouchedCell(screenModel.cells[0][x - 1])) {
                return true;
            }
        }
        return false;
    }

    // Tests each body line whole, and only for one that is too wide goes on to find the byte to
    // blame.
    void checkWidth(const Section& section, const ShownValues& values) {
        for (size_t index : section.body) {
            const TextLine& line = lines[index];
            if (!runsPast(lineAlone(line.start, line.end), values)) {
                continue;
            }
            // The first byte whose writing reaches past the edge is the one to point at, or the
            // % of the escape it belongs to.
            size_t culprit = line.start;
            // Grows the line byte by byte until it runs past the edge. The last byte added is then
            // the culprit, and cut - 1 is its offset because cut is exclusive.
            for (size_t cut = line.start + 1; cut <= line.end; ++cut) {
                if (runsPast(lineAlone(line.start, cut), values)) {
                    culprit = cut - 1;
                    break;
                }
            }
            // Walks the line in escape pairs, so that the second % of %% is not taken for the
            // start of an escape. If %v at bytes 70 and 71 crosses the edge, the byte found is 71
            // and the warning moves back to 70; for the A in %%A nothing moves.
            for (size_t i = line.start; i < culprit; ++i) {
                if (text[i] == '%' && i + 1 == culprit) {
                    culprit = i;
                } else if (text[i] == '%') {
                    ++i;
                }
            }
            warn(culprit, "[" + section.name + "]: this line is wider than the dialog window's " +
                              std::to_string(WINDOW_WIDTH) +
                              " columns (counting the widest values its escapes can show), and "
                              "what passes the right edge is written over the start of its row; "
                              "break the line here");
        }
    }

    // Rows the section reaches in a window of the dialog's width but 25 rows: the last row
    // written or the row the cursor ends on, whichever is lower.
    static int rowsReached(const std::vector<uint8_t>& probe, const char* name,
                           const ShownValues& values) {
        // The window starts on screen row 1 and is as tall as the screen, so a section too tall
        // for the dialog can be measured before it scrolls. Columns stay those of the dialog, so
        // that text breaks as it does there.
        SectionRender render = probeSection(
            probe, name, values, ScreenWindow{LAYOUT_WINDOW_LEFT, 1, LAYOUT_WINDOW_RIGHT, 25});
        // The cursor row counts as well, because a line end can move the cursor to a row on which
        // nothing is written.
        int reached = render.cursorY;
        for (int y = 1; y <= 25; ++y) {
            for (int x = LAYOUT_WINDOW_LEFT; x <= LAYOUT_WINDOW_RIGHT; ++x) {
                if (!untouchedCell(screenModel.cells[y - 1][x - 1])) {
                    reached = std::max(reached, y);
                }
            }
        }
        return reached;
    }

    // The field matters only for [dir]; the caller passes false for the other sections. The search
    // for the culprit renders again and replaces the screen, so the rows that get lost are
    // examined before it.
    void checkHeight(const Section& section, const ShownValues& values, bool hasField) {
        int reached = rowsReached(text, section.name.c_str(), values);
        if (reached <= WINDOW_HEIGHT) {
            return;
        }
        int lost = reached - WINDOW_HEIGHT;
        bool textLost = false;
        // Rows 1 to lost are the ones that scroll away. In a window of 10 rows, a section reaching
        // row 12 loses rows 1 and 2, and these are still on the tall screen just rendered.
        for (int y = 1; y <= std::min(lost, 25); ++y) {
            for (int x = LAYOUT_WINDOW_LEFT; x <= LAYOUT_WINDOW_RIGHT; ++x) {
                const ScreenCell& cell = screenModel.cells[y - 1][x - 1];
                textLost = textLost || (!untouchedCell(cell) && cell.ch != ' ');
            }
        }
        if (!textLost && !hasField) {
            return;   // only blank rows go, and nothing depends on where the rest stands
        }
        // Point at the first body line that does not fit.
        size_t culprit = lines[section.header].start;
        for (size_t index : section.body) {
            // The line's NUL is included because the line end alone can cause the scroll. The last
            // line may have no NUL, so the cut is held to the text's size.
            size_t cut = std::min(lines[index].end + 1, text.size());
            std::vector<uint8_t> prefix(text.begin(), text.begin() + (long)cut);
            // The prefix starts at the beginning of the text, not of the section, so it is
            // rendered by name as the whole text is. The first prefix that goes past the window
            // ends with the line to blame.
            if (rowsReached(prefix, section.name.c_str(), values) > WINDOW_HEIGHT) {
                culprit = lines[index].start;
                break;
            }
        }
        std::string message = "[" + section.name + "] needs " + std::to_string(reached) +
                              " rows and the dialog window has " + std::to_string(WINDOW_HEIGHT) +
                              ": the window scrolls " + std::to_string(lost) +
                              (lost == 1 ? " row" : " rows") + " up";
        message += hasField ? " after %d has placed the field, so the field is drawn over the "
                              "wrong row; "
                            : ", and its first text is gone before it can be read; ";
        message += "this line is the first that does not fit (a line end after the last row "
                   "scrolls too)";
        warn(culprit, message);
    }

    // Where the section's %d stands: the shortest text after which the field has a place.
    size_t fieldMarkPlace(const Section& section, const ShownValues& values) const {
        // The field gets its place as soon as the d of %d is in the prefix. With % at byte 40 and
        // d at 41 that happens at cut 42, and cut - 2 leads back to the %. If there is no %d, the
        // section line is returned.
        for (size_t cut = lines[section.header].end + 1; cut <= text.size(); ++cut) {
            std::vector<uint8_t> prefix(text.begin(), text.begin() + (long)cut);
            if (probeSection(prefix, section.name.c_str(), values, dialogWindow()).fieldX != 0) {
                return cut >= 2 ? cut - 2 : 0;
            }
        }
        return lines[section.header].start;
    }

    // A %d outside [dir] moves the field as it does in [dir]: the place carries over to the next
    // prompt, which follows "welcome", "nodir" and "norev". Where [dir] has its own %d, that
    // one places the field again each time, and after the other screens no prompt follows.
    void checkForeignField(int known, const Section& section, const ShownValues& values) {
        // The result is a copy of the field's place, so it stays valid although the probes below
        // overwrite the screen.
        SectionRender render = probeSection(text, section.name.c_str(), values, dialogWindow());
        if (render.fieldX == 0) {
            return;
        }
        std::string name = "[" + cp437ToUtf8(section.name) + "]";
        bool beforePrompt = known == DIALOG_SECTION_WELCOME || known == DIALOG_SECTION_NODIR ||
                            known == DIALOG_SECTION_NOREV;
        const Section* dir = firstNamed(DIALOG_SECTION_NAMES[DIALOG_SECTION_DIR]);
        // [dir] is rendered with the values of its own screen, not with those of the section being
        // checked. A missing [dir] counts as one that places no field.
        bool dirPlaces = dir != nullptr &&
                         probeSection(text, dir->name.c_str(), widestValues(DIALOG_SECTION_DIR),
                                      dialogWindow()).fieldX != 0;
        size_t place = fieldMarkPlace(section, values);
        // The three cases are told apart by what becomes of the place: no prompt uses it, [dir]
        // overrides it, or the prompt really draws the field there. Only the last one changes what
        // the user sees, so its message gives the position.
        if (!beforePrompt) {
            warn(place, name + " has a %d, which places the directory field, but no directory "
                               "prompt follows this screen, so it does nothing; leave it out");
        } else if (dirPlaces) {
            warn(place, name + " has a %d, which places the directory field, but the %d of [dir] "
                               "places it again each time the prompt is shown, so this one does "
                               "nothing; leave it out");
        } else {
            warn(place, name + " has a %d, and [dir] has none: the prompt after this screen draws "
                               "the directory field at window column " +
                               std::to_string(render.fieldX) + ", row " +
                               std::to_string(render.fieldY) + ", where this %d stands, over "
                               "whatever [dir] shows there; move the %d into [dir]");
        }
    }

    // The checks go from the gravest to the mildest and stop at the first that applies: no %d, a
    // field past the right edge, a scrolling section, then text under the field. The later ones
    // would mislead if an earlier one held.
    void checkField(const Section& section, const ShownValues& values) {
        SectionRender render = probeSection(text, section.name.c_str(), values, dialogWindow());
        if (render.fieldX == 0) {
            warn(lines[section.header].start,
                 "[dir] has no %d: the directory field is drawn where the last %d shown before "
                 "the prompt put it, else at column " +
                     std::to_string(LAYOUT_FIELD_X) + ", row " + std::to_string(LAYOUT_FIELD_Y) +
                     " of the window, wherever the text stands; put %d where the field belongs");
            return;
        }
        size_t place = fieldMarkPlace(section, values);
        // The last column is inclusive: a field 40 columns wide at column 5 ends on 44.
        int lastColumn = render.fieldX + LAYOUT_FIELD_WIDTH - 1;
        if (lastColumn > WINDOW_WIDTH) {
            warn(place, "the directory field is " + std::to_string(LAYOUT_FIELD_WIDTH) +
                            " columns wide and %d puts it at column " +
                            std::to_string(render.fieldX) + ", so it runs " +
                            std::to_string(lastColumn - WINDOW_WIDTH) +
                            " columns past the window's right edge and over the start of its row; "
                            "put %d at column " +
                            std::to_string(WINDOW_WIDTH - LAYOUT_FIELD_WIDTH + 1) + " or further left");
            return;
        }
        if (rowsReached(text, section.name.c_str(), values) > WINDOW_HEIGHT) {
            return;   // the rows move under the field: the height check tells that
        }
        // The whole section again, for the cells around the field.
        (void)probeSection(text, section.name.c_str(), values, dialogWindow());
        // The field's place counts from 1 within the window. Adding the window's top or left and
        // taking 1 off gives the screen position, and the array index is 1 less again, hence y - 1
        // for the row and x - 2 for the column.
        int y = LAYOUT_WINDOW_TOP + render.fieldY - 1;
        for (int x = render.fieldX; x <= lastColumn; ++x) {
            const ScreenCell& cell = screenModel.cells[y - 1][LAYOUT_WINDOW_LEFT + x - 2];
            // Written spaces may lie under the field, since nothing readable is hidden. Text to
            // the left of %d is not looked at, because x starts at the field.
            if (!untouchedCell(cell) && cell.ch != ' ') {
                warn(place, "text after %d on the same row lies under the directory field and "
                            "is hidden; end the line after %d");
                return;
            }
        }
    }

    // An escape whose two bytes change nothing on the screen, the cursor or the field: the
    // renderer knows no such escape, or the % took the line's end as its letter.
    static bool showsNothing(uint8_t letter, const ShownValues& values) {
        // The X behind the escape makes hidden effects visible: a changed attribute shows in its
        // cell and a moved cursor in its position. If the rendering with the escape equals the one
        // with X alone, the two bytes did nothing. A letter of 0 tests a % that takes the line's
        // end.
        std::vector<uint8_t> with{MESSAGE_SECTION_MARK, 'p', 0, '%', letter, 'X'};
        std::vector<uint8_t> without{MESSAGE_SECTION_MARK, 'p', 0, 'X'};
        SectionRender a = probeSection(with, "p", values, ScreenWindow{1, 1, 80, 25});
        // A copy is needed because the second probe writes into the same screen model.
        ScreenModel withScreen = screenModel;
        SectionRender b = probeSection(without, "p", values, ScreenWindow{1, 1, 80, 25});
        return a.cursorX == b.cursorX && a.cursorY == b.cursorY && a.fieldX == b.fieldX &&
               std::equal(&withScreen.cells[0][0], &withScreen.cells[0][0] + 25 * 80,
                          &screenModel.cells[0][0], [](const ScreenCell& p, const ScreenCell& q) {
                              return p.ch == q.ch && p.attr == q.attr;
                          });
    }

    void checkEscapes(const Section& section, const ShownValues& values) {
        for (size_t index : section.body) {
            const TextLine& line = lines[index];
            for (size_t i = line.start; i < line.end; ++i) {
                if (text[i] != '%') {
                    continue;
                }
                // No byte follows this %, so there is no letter to read. This can only be the last
                // line, when it has no NUL.
                if (i + 1 >= text.size()) {
                    warn(i, "a lone % at the very end of the text shows nothing; write %% for a "
                            "percent sign");
                    break;
                }
                // For a % at the end of a line this is the line's NUL, which is still inside the
                // text.
                uint8_t letter = text[i + 1];
                if (showsNothing(letter, values)) {
                    if (i + 1 == line.end) {
                        warn(i, "a lone % at the end of the line takes the line end with it, so "
                                "the next line runs on from here; write %% for a percent sign");
                    } else {
                        std::string shown;
                        appendUtf8(shown, CP437_TO_UNICODE[letter]);
                        warn(i, "\"%" + shown + "\" is no escape the installer knows (%!, %%, "
                                "%d, %f, %k, %v) and shows nothing; write %% for a percent sign");
                    }
                }
                // Without this step the second % of %%d would be read as the start of a %d.
                ++i;   // the letter belongs to the escape
            }
        }
    }

    // Returns the first match, which is the one the installer shows, or null. The pointer leads
    // into sections, which does not change once split is done.
    const Section* firstNamed(const std::string& name) const {
        for (const Section& section : sections) {
            if (section.name == name) {
                return &section;
            }
        }
        return nullptr;
    }

    void checkNames();
    void checkMissing();
    void checkRendering();
    void checkCopying();
};

// The number of single-character insertions, deletions and replacements that turn a into b, worked
// out with one row of the usual table. From "instaling" to "installing" it is 1; from "dri" to
// "dir" it is 2, since a swap counts as two replacements.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because the next column needs it
            // as its diagonal neighbour.
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A section gets at most one warning about its name. An unknown or repeated name ends its turn, so
// the tests for sections that are never shown see only the first section of a known name.
void Checker::checkNames() {
    for (size_t s = 0; s < sections.size(); ++s) {
        const Section& section = sections[s];
        size_t offset = lines[section.header].start;
        int known = -1;
        for (int i = 0; i < DIALOG_SECTION_COUNT; ++i) {
            if (section.name == DIALOG_SECTION_NAMES[i]) {
                known = i;
            }
        }
        std::string shownName = "[";
        shownName += cp437ToUtf8(section.name);
        shownName += ']';
        if (known < 0) {
            std::string nearest;
            // The largest size_t, so the first name compared always becomes the nearest.
            size_t best = (size_t)-1;
            for (const char* name : DIALOG_SECTION_NAMES) {
                // Only the author's name is lowered. A distance of 0 for a name that was not
                // recognised therefore means that it differs in case alone, as [Welcome] does.
                size_t distance = editDistance(lowerCase(section.name), name);
                if (distance < best) {
                    best = distance;
                    nearest = name;
                }
            }
            std::string message = "section " + shownName + " is not one the installer shows";
            if (best == 0) {
                // A suggestion is made only for a near miss. Two edits are allowed for short names
                // and a third of the length for longer ones: 2 for "dir" and "copyinfo", 3 for
                // "installing" with its 10 letters.
                message += " (names are told apart by case); did you mean [" + nearest + "]?";
            } else if (best <= std::max<size_t>(2, nearest.size() / 3)) {
                message += "; did you mean [" + nearest + "]?";
            } else {
                message += "; it shows welcome, dir, nodir, rev, norev, nospace, copyinfo, "
                           "installing, done and config";
            }
            warn(offset, message);
            continue;
        }
        const Section* first = firstNamed(section.name);
        // Compares addresses, not names: a section that is not itself the first of its name is a
        // repeat.
        if (first != &section) {
            warn(offset, "a second " + shownName + ": the installer shows only the first one, at "
                             "line " + std::to_string(
                                 lines[first->header].start < package.messagePlaces.size() ? package.messagePlaces[lines[first->header].start].line : 0));
            continue;
        }
        if (!shown(known)) {
            // Among the screens that cannot appear, only these two are reported; the others are
            // passed over in silence.
            if (known == DIALOG_SECTION_REV || known == DIALOG_SECTION_NOREV) {
                warn(offset, shownName + " is never shown: the package accepts no earlier version "
                                         "(--accept makes an update package); leave it out");
            }
        }
        // The built-in wording is left out, and so is a [config] that merely says goodbye. The
        // warning is for text that promises a program the target directory will not hold.
        if (known == DIALOG_SECTION_CONFIG && !builtIn() && !configProgramThere() &&
            offersProgram(section)) {
            warn(offset, "[config] offers a configuration program, but no CONFIG.EXE will be in "
                         "the target directory (the package has none" +
                             std::string(labels.empty()
                                             ? ""
                                             : ", nor does every accepted version") +
                             "), so Enter and S on this screen only end the installer; add "
                             "CONFIG.EXE, or word [config] as the closing screen it is");
        }
    }
}

void Checker::checkMissing() {
    // The entries are looked up by section number, so they must stand in the order of
    // DIALOG_SECTION_NAMES; a new section needs its line at the same position.
    static const char* const WHAT_STAYS_BLANK[DIALOG_SECTION_COUNT] = {
        "the welcome screen stays blank",
        "the directory prompt shows only its field",
        "the screen after a refused directory stays blank",
        "the screen that reports the earlier version found stays blank",
        "the screen that reports no earlier version stays blank",
        "the free-space warning stays blank",
        "the last confirmation before copying stays blank",
        "the file list appears without a heading",
        "nothing follows the file list",
        "the last screen stays blank",
    };
    for (int i = 0; i < DIALOG_SECTION_COUNT; ++i) {
        // For [config], shown is true without the section only when there is a program to offer or
        // the wording is the built-in one, so an author's package without CONFIG.EXE may leave it
        // out unwarned.
        if (shown(i) && firstNamed(DIALOG_SECTION_NAMES[i]) == nullptr) {
            warnPackage(messageSourceName(package) + " has no [" + DIALOG_SECTION_NAMES[i] + "] section: " +
                        WHAT_STAYS_BLANK[i]);
        }
    }
}

// Renders the first section of each known name, and only where its screen can appear for this
// package. The order here is that of the section numbers; the warnings are put into text order
// later.
void Checker::checkRendering() {
    for (int i = 0; i < DIALOG_SECTION_COUNT; ++i) {
        const Section* section = firstNamed(DIALOG_SECTION_NAMES[i]);
        if (section == nullptr || !shown(i)) {
            continue;
        }
        ShownValues values = widestValues(i);
        checkWidth(*section, values);
        checkEscapes(*section, values);
        bool hasField = false;
        if (i == DIALOG_SECTION_DIR) {
            checkField(*section, values);
            // checkField reports but returns nothing, so the field is looked for once more. The
            // height check needs to know, because scrolling harms a placed field even when just
            // blank rows are lost.
            hasField = probeSection(text, section->name.c_str(), values, dialogWindow()).fieldX != 0;
        } else {
            checkForeignField(i, *section, values);
        }
        // "done" follows the file list, so its room depends on the list (checkCopying).
        if (i != DIALOG_SECTION_DONE) {
            checkHeight(*section, values, hasField);
        }
    }
    checkCopying();
}

// Whether the text that [installing] wrote at the top of the window is still all there once
// the file list and [done] have been written below it.
void Checker::checkCopying() {
    const Section* installing = firstNamed(DIALOG_SECTION_NAMES[DIALOG_SECTION_INSTALLING]);
    // Without files there is no list that could push the text away.
    if (installing == nullptr || package.archive.files.empty()) {
        return;
    }
    ShownValues values = widestValues(DIALOG_SECTION_INSTALLING);
    SectionRender render = probeSection(text, DIALOG_SECTION_NAMES[DIALOG_SECTION_INSTALLING],
                                        values, dialogWindow());
    // Kept as the picture to compare with, because the extraction below writes its list into the
    // shared screen model.
    ScreenModel alone = screenModel;

    // The list moves as one block only from the row the copying keeps clear of the text: one
    // that starts higher leaves its first names there while the later ones move up under them.
    const int listRow = LAYOUT_LIST_MOVED_ROW - 1;
    // The list starts on the cursor's row, so the difference is how many names fit before it
    // moves. If it moved at row 20 and the cursor stood on row 4, that would be 16 names.
    int firstMove = LAYOUT_LIST_SCROLL_ROW - render.cursorY;   // names before the list moves
    // Both must hold: the list starts above the moving rows, and there are enough files to make it
    // move. With listRow 5 and the cursor on row 3, the names on rows 3 and 4 would stay behind,
    // and 4 rows of text would put the list on row 5.
    if (render.cursorY < listRow && (int)package.archive.files.size() >= firstMove) {
        int rows = render.cursorY - 1;
        warn(lines[installing->header].start,
             "[installing] takes " + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                 ", so the file list starts on window row " + std::to_string(render.cursorY) +
                 ", above the rows that move: with the " +
                 std::to_string(package.archive.files.size()) + " files of this package " +
                 (listRow - render.cursorY == 1
                      ? std::string("the first name stays there")
                      : "the first " + std::to_string(listRow - render.cursorY) +
                            " names stay there") +
                 " while the later ones move up under them; give [installing] " +
                 std::to_string(listRow - 1) + " rows (blank lines count), so that the list "
                 "starts on row " + std::to_string(listRow) + " and moves as one block");
        // The advice above changes where the list starts, so a simulation of the present layout
        // would add nothing.
        return;
    }

    // The copying screen as the installer's extraction leaves it, for an archive with this
    // package's names: each file 1 stored byte (the list shows only names), written into a
    // scratch drive C:.
    std::vector<uint8_t> archive;
    for (const PackFile& file : package.archive.files) {
        const std::string& name = file.dosName;
        FileRecord record{};
        record.size = 1;
        // The record was zeroed and at most FILE_NAME_SIZE - 1 bytes are copied, so the name keeps
        // a NUL at its end.
        std::memcpy(record.name, name.data(), std::min<size_t>(name.size(), FILE_NAME_SIZE - 1));
        uint8_t recordBytes[FILE_RECORD_SIZE];
        writeFileRecord(&record, recordBytes);
        archive.insert(archive.end(), recordBytes, recordBytes + FILE_RECORD_SIZE);
        archive.push_back('x');
    }
    archive.resize(archive.size() + FILE_RECORD_SIZE, 0);   // the end record
    MemorySource memory;
    // The address is taken only after the last record is in, because a vector that grows may move
    // its bytes.
    openMemorySource(&memory, archive.data(), (uint32_t)archive.size());
    ArchiveCursor cursor;
    startArchiveCursor(&cursor, &memory.source, 0);

    SignalHold hold;   // the scratch drive goes before a signal ends the program
    std::string scratch = makeScratchDirectory();
    // Without a scratch directory the copying cannot be played through, so this check is dropped
    // without a warning.
    if (scratch.empty()) {
        return;
    }
    // Must come before the extraction, which writes real files: from here on drive C: is the
    // scratch directory.
    hostDosReset(scratch.c_str());
    // The screen as after the probe of [installing]: the list goes on from its cursor.
    (void)probeSection(text, DIALOG_SECTION_NAMES[DIALOG_SECTION_INSTALLING], values,
                       dialogWindow());
    RunFailure listFailure{};   // a failed name shows on the list like any other
    (void)extractFiles(&cursor, &listFailure);
    // [done] is written by showSection directly, not through a probe, since a probe would clear
    // the list it has to follow.
    FieldPlace field{0, 0};
    const ShownValues doneValues = widestValues(DIALOG_SECTION_DONE);
    (void)showSection(text.data(), (uint16_t)text.size(), DIALOG_SECTION_NAMES[DIALOG_SECTION_DONE],
                      &doneValues, &field);
    hostDosReset(".");   // drive C: as without a reset: the working directory
    std::error_code ignored;
    // With an error code the removal does not throw, and a directory that cannot be removed does
    // not disturb the check.
    std::filesystem::remove_all(scratch, ignored);

    for (int y = LAYOUT_WINDOW_TOP; y <= LAYOUT_WINDOW_BOTTOM; ++y) {
        for (int x = LAYOUT_WINDOW_LEFT; x <= LAYOUT_WINDOW_RIGHT; ++x) {
            const ScreenCell& before = alone.cells[y - 1][x - 1];
            const ScreenCell& after = screenModel.cells[y - 1][x - 1];
            // Only visible characters of [installing] are compared. Cells it left blank may be
            // filled by the list or by [done] without harm. A change of attribute counts, because
            // the same letter may have been written there by another text.
            if (!untouchedCell(before) && before.ch != ' ' &&
                (before.ch != after.ch || before.attr != after.attr)) {
                std::string count = std::to_string(package.archive.files.size());
                warn(lines[installing->header].start,
                     "[installing]: with the " + count +
                         (package.archive.files.size() == 1 ? " file" : " files") +
                         " of this package listed below it" +
                         (firstNamed(DIALOG_SECTION_NAMES[DIALOG_SECTION_DONE]) ? " and [done] after them" : "") +
                         ", its text leaves the window during the copying (the list keeps window "
                         "rows 1 to " + std::to_string(LAYOUT_LIST_MOVED_ROW - 2) +
                         " and moves the rest up); shorten [installing]" +
                         (firstNamed(DIALOG_SECTION_NAMES[DIALOG_SECTION_DONE]) ? " or [done]" : ""));
                // One lost character is enough; more would repeat the same warning.
                return;
            }
        }
    }
}

}  // namespace

// Runs the checks in the order they depend on each other: split supplies the lines and sections,
// and the sort must wait until the names and renderings have been checked. Missing sections have
// no place in the text, so their warnings go to the list that is appended at the end.
std::vector<PackWarning> checkMessages(const Package& package) {
    // The values are given by position and must follow the order of Checker's fields.
    Checker checker{package, package.archive.messageText, versionLabels(package.archive.versions),
                    {}, {}, {}, {}};
    checker.split();
    checker.checkNames();
    checker.checkRendering();
    // The sort is stable so that several warnings at one offset keep the order in which the checks
    // made them.
    std::stable_sort(checker.located.begin(), checker.located.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    checker.checkMissing();
    if (package.archive.files.empty()) {
        checker.warnPackage("the package has no files: the installer shows its screens and "
                            "copies nothing");
    }
    std::vector<PackWarning> all;
    for (auto& [offset, warning] : checker.located) {
        all.push_back(std::move(warning));
    }
    all.insert(all.end(), checker.warnings.begin(), checker.warnings.end());
    return all;
}

// Gives the form of a compiler message, such as messages.txt:3:7: warning: and the text; a warning
// without a place starts with the tool's name.
std::string formatWarning(const PackWarning& warning) {
    return (warning.where.empty() ? std::string("dosinst-pack") : warning.where) + ": warning: " +
           warning.text;
}

namespace {

// What a component that is not an 8.3 name becomes on DOS, by the rule the host installer
// follows too (platform/host/host_names.h).
std::string dosShortened(const std::string& component) {
    std::string shortened;
    // When dosShortName returns false, the component is shown as it is.
    return dosShortName(component, &shortened) ? shortened : component;
}

std::string namedCharacter(unsigned char byte) {
    return describeCharacter(CP437_TO_UNICODE[byte]);
}

}  // namespace

bool checkDefaultDir(const std::string& dir, bool fromCommandLine, std::string* refusal,
                     std::vector<PackWarning>* warnings) {
    // The hint about quoting is for a shell, so it is left out when the directory came from the
    // package file.
    const std::string quoted =
        fromCommandLine ? " (quoted, so that the shell keeps the backslashes)" : "";
    std::string shown = cp437ToUtf8(dir);
    std::string what = "the default directory \"" + shown + "\"";
    if (dir.empty()) {
        *refusal = "the default directory is empty; give the directory to install into, such as "
                   "'C:\\GAMES\\ROCK'" + quoted;
        return false;
    }
    // The rules are the installer's own and the stricter ones of an author's path
    // (target_dir/target_path.h): the check names the rule, this wording is the tool's.
    uint16_t brokenAt = 0;
    // The length is capped before it is narrowed to 16 bits; otherwise 65,537 characters would
    // become 1 and pass as short. brokenAt receives the offset that the messages below are built
    // on.
    int16_t rule = checkTargetPath(dir.data(), (uint16_t)std::min<size_t>(dir.size(), UINT16_MAX),
                                   PATH_RULES_AUTHOR, &brokenAt);
    // The offset can lie at or behind the end when no single character is to blame; the byte is
    // then 0 and nothing outside the string is read.
    unsigned char brokenByte = brokenAt < dir.size() ? (unsigned char)dir[brokenAt] : 0;
    switch (rule) {
    case PATH_RULE_TOO_LONG:
        *refusal = what + " is " + std::to_string(dir.size()) +
                   " characters long; the installer takes at most " +
                   std::to_string(TARGET_PATH_MAX);
        return false;
    case PATH_RULE_REFUSED_CHARACTER:
        *refusal = what + " holds the character " + namedCharacter(brokenByte) +
                   (brokenByte == '/' ? ", which DOS does not take as a separator; write \\ instead"
                                      : ", which DOS does not allow in a path");
        return false;
    case PATH_RULE_STRAY_COLON:
        *refusal = what + " has a ':' that does not follow a drive letter";
        return false;
    case PATH_RULE_DOUBLE_BACKSLASH:
        *refusal = what + " has two backslashes in a row";
        return false;
    case PATH_RULE_NO_DRIVE_LETTER:
        *refusal = what + " starts with " + namedCharacter(brokenByte) +
                   ", which is no drive letter";
        return false;
    // The rules about a long component and about two dots also come here, because their messages
    // need the component, which the loop below cuts out.
    default:
        break;
    }
    // Becomes the offset behind the drive, 2 for C:\GAMES and 0 without a drive. The drive warning
    // may be added before a component is refused, so a false result can come together with
    // warnings.
    size_t at = 0;
    if (dir.size() >= 2 && dir[1] == ':') {
        char letter = (char)std::toupper((unsigned char)dir[0]);
        if (letter != 'C') {
            warnings->push_back(PackWarning{
                "", what + " is on drive " + std::string(1, letter) +
                        ":, and the host installer has only drive C:, so there the directory "
                        "is refused; on DOS the drive must exist"});
        }
        at = 2;
    }
    // The length is tested first, so a bare C: is handled without reading past its end. The
    // corrected path puts a backslash behind the drive: C:GAMES becomes C:\GAMES, and GAMES
    // becomes \GAMES.
    if (at >= dir.size() || dir[at] != '\\') {
        std::string fixed = dir.substr(0, at) + "\\" + dir.substr(at);
        warnings->push_back(PackWarning{
            "", what + " does not start at a root directory, so it lies below whatever directory "
                    "the installer is started in; write \"" +
                    cp437ToUtf8(fixed) + "\"" + quoted});
    }
    size_t start = at;
    // In C:\GAMES\ROCK the walk starts at 2 and gives an empty piece, then GAMES from 3 to 8 and
    // ROCK from 9 to 13. The <= admits an empty piece after a closing backslash, and the next
    // start lies beyond the size, which ends the loop.
    while (start <= dir.size()) {
        size_t end = dir.find('\\', start);
        if (end == std::string::npos) {
            end = dir.size();
        }
        std::string component = dir.substr(start, end - start);
        // The end is exclusive, so the offset falls into one component at most and the refusal
        // names the right one.
        bool brokenHere = brokenAt >= start && brokenAt < end;
        if (rule == PATH_RULE_LONG_COMPONENT && brokenHere) {
            *refusal = what + " has a component longer than " +
                       std::to_string(TARGET_COMPONENT_MAX) + " characters, which the installer "
                       "refuses";
            return false;
        }
        if (rule == PATH_RULE_TWO_DOTS && brokenHere) {
            *refusal = what + ": \"" + cp437ToUtf8(component) +
                       "\" has more than one dot, which DOS does not allow in a name";
            return false;
        }
        size_t dot = component.find('.');
        // The names . and .. are directory references, and splitting them at the dot would make no
        // sense. Empty pieces come from the leading or closing backslash.
        if (component != "." && component != ".." && !component.empty()) {
            std::string base = component.substr(0, dot);
            std::string ext = dot == std::string::npos ? "" : component.substr(dot + 1);
            // This only warns, since DOS shortens such a name and goes on: ADVENTURES has ten
            // letters where 8.3 allows eight. The message shows the name that results, so the
            // author can choose a better one.
            if (base.size() > DOS_NAME_BASE_MAX || ext.size() > DOS_NAME_EXTENSION_MAX) {
                warnings->push_back(PackWarning{
                    "", what + ": \"" + cp437ToUtf8(component) +
                            "\" is longer than a DOS name (" + std::to_string(DOS_NAME_BASE_MAX) +
                            " characters, a dot and " + std::to_string(DOS_NAME_EXTENSION_MAX) +
                            "); DOS makes it " + cp437ToUtf8(dosShortened(component))});
            }
            if (component.find(' ') != std::string::npos) {
                warnings->push_back(PackWarning{
                    "", what + ": \"" + cp437ToUtf8(component) +
                            "\" holds a space, which DOS programs and the DOS prompt cannot "
                            "handle in names"});
            }
        }
        start = end + 1;
    }
    // A longer path still installs, so it is no reason to refuse.
    if (dir.size() > (size_t)LAYOUT_FIELD_WIDTH) {
        warnings->push_back(PackWarning{
            "", what + " is " + std::to_string(dir.size()) + " characters long and the directory "
                    "field " + std::to_string(LAYOUT_FIELD_WIDTH) +
                    ": the user sees only its start and cannot type a directory that long"});
    }
    return true;
}
