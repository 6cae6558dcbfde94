// The terminal device: shows the screen model in the terminal through ncursesw, reads its keys,
// and gives the terminal back on every way out (normal end, before exec, and on signals).
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/device.h"
#include "platform/host/dos_files.h"
#include "platform/host/screen_model.h"
#include "platform/host/terminal_glyphs.h"
#include "platform/host/terminal_keys.h"

namespace {

// How long the rest of an escape sequence may take after its Esc. A lone Esc is reported once
// this much time has passed without another byte.
const int ESCAPE_WAIT_MS = 40;

// Colour indices of the terminal for the IBM colours 0-7 (black, blue, green, cyan, red,
// magenta, brown, light grey); the bright eight are these plus 8 where the terminal has 16.
const short IBM_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum : int {
    COLOURS_NONE = 0,
    COLOURS_8 = 8,
    COLOURS_16 = 16,
};

bool active = false;
// Read by the signal handler: set while the terminal is in the device's modes.
volatile sig_atomic_t signalRestoreArmed = 0;
struct termios savedModes;
// What endwin would send, prepared beforehand so that a signal handler can write it.
char restoreBytes[256];
size_t restoreLength = 0;

bool unicodeGlyphs = false;
int colourMode = COLOURS_NONE;
short pairForAttr[256];
short nextPair = 1;

ScreenCell drawn[CON_ROWS][CON_COLUMNS];
bool redrawAll = true;
int originX = 0;
int originY = 0;
int drawnLines = 0;
int drawnColumns = 0;
int shownShape = -1;

// Key codes translated but not yet handed out (an extended key is two).
int pendingKeys[8];
int pendingCount = 0;

[[noreturn]] void failUnusable(const char* reason) {
    // Nothing has been sent to the terminal yet, so there is nothing to restore.
    fprintf(stderr, "dosinst: not a usable terminal: %s\n", reason);
    exit(2);
}

bool capabilityPresent(const char* text) {
    return text != nullptr && text != (char*)-1;
}

// Appends a terminfo string without its padding marks ("$<5>"), which only tputs understands.
void appendRestore(const char* name) {
    const char* text = tigetstr(name);
    if (!capabilityPresent(text)) {
        return;
    }
    for (const char* p = text; *p != 0; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = strchr(p, '>');
            if (close != nullptr) {
                p = close;
                continue;
            }
        }
        if (restoreLength + 1 < sizeof restoreBytes) {
            restoreBytes[restoreLength++] = *p;
        }
    }
}

void prepareRestoreBytes() {
    restoreLength = 0;
    appendRestore("sgr0");
    appendRestore("cnorm");
    appendRestore("rmkx");
    appendRestore("rmcup");
}

void onSignal(int signalNumber) {
    // A file half written must not be left in the target directory under any name.
    hostRemovePendingTemp();
    if (signalRestoreArmed) {
        signalRestoreArmed = 0;
        // Only async-signal-safe calls here: the prepared bytes and the saved modes.
        ssize_t ignored = write(STDOUT_FILENO, restoreBytes, restoreLength);
        (void)ignored;
        tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    }
    // End the way the signal would have ended the process, so the parent sees it.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void installSignalHandlers() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
    for (int s : signals) {
        sigaction(s, &action, nullptr);
    }
}

// Checks the terminal before anything is sent to it.
void checkUsable() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        failUnusable("standard input and output must both be a terminal");
    }
    const char* term = getenv("TERM");
    if (term == nullptr || *term == 0) {
        failUnusable("TERM is not set");
    }
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        failUnusable("the terminal type named by TERM is not known");
    }
    bool placesCursor = capabilityPresent(tigetstr("cup"));
    bool hardCopy = tigetflag("hc") > 0;
    bool generic = tigetflag("gn") > 0;
    del_curterm(cur_term);
    if (!placesCursor || hardCopy || generic) {
        failUnusable("the terminal cannot place the cursor");
    }
}

void setUpColours() {
    colourMode = COLOURS_NONE;
    if (!has_colors() || start_color() != OK) {
        return;
    }
    colourMode = COLORS >= 16 ? COLOURS_16 : COLOURS_8;
    memset(pairForAttr, 0, sizeof pairForAttr);
    nextPair = 1;
}

// The colour pair and video attributes that show IBM attribute attr.
void cursesLook(uint8_t attr, short* pair, attr_t* look) {
    int fore = attr & 0x0F;
    int back = (attr >> 4) & 0x0F;
    *look = A_NORMAL;
    *pair = 0;
    if (colourMode == COLOURS_NONE) {
        if (fore & 8) {
            *look |= A_BOLD;
        }
        if ((back & 7) != 0) {
            *look |= A_REVERSE;
        }
        return;
    }
    short cursesFore = IBM_TO_CURSES[fore & 7];
    short cursesBack = IBM_TO_CURSES[back & 7];
    uint8_t key = attr;
    if (colourMode == COLOURS_16) {
        cursesFore = (short)(cursesFore + ((fore & 8) ? 8 : 0));
        // Bit 7 is the bright background of a text mode without blinking.
        cursesBack = (short)(cursesBack + ((back & 8) ? 8 : 0));
    } else {
        if (fore & 8) {
            *look |= A_BOLD;
        }
        key = (uint8_t)(attr & 0x7F);
    }
    if (pairForAttr[key] == 0 && nextPair < COLOR_PAIRS) {
        if (init_pair(nextPair, cursesFore, cursesBack) == OK) {
            pairForAttr[key] = nextPair++;
        }
    }
    *pair = pairForAttr[key];
}

void drawCell(int row, int column, ScreenCell cell) {
    short pair;
    attr_t look;
    cursesLook(cell.attr, &pair, &look);
    cchar_t shown;
    if (unicodeGlyphs) {
        wchar_t text[2] = {(wchar_t)cp437Glyph(cell.ch), 0};
        setcchar(&shown, text, look, pair, nullptr);
    } else {
        AsciiStandIn standIn = cp437AsciiStandIn(cell.ch);
        if (standIn.lineDrawing) {
            // The library's line-drawing characters know how this terminal selects them.
            wchar_t text[CCHARW_MAX + 1] = {};
            attr_t lineLook = A_NORMAL;
            short unusedPair = 0;
            getcchar(NCURSES_WACS(standIn.ch), text, &lineLook, &unusedPair, nullptr);
            setcchar(&shown, text, look | lineLook, pair, nullptr);
        } else {
            wchar_t text[2] = {(wchar_t)(unsigned char)standIn.ch, 0};
            setcchar(&shown, text, look, pair, nullptr);
        }
    }
    // The bottom-right cell of the terminal reports an error because the cursor cannot move on
    // past it, but it is drawn.
    mvwadd_wch(stdscr, row, column, &shown);
}

// Follows a change of the terminal's size, which also reaches us as KEY_RESIZE.
void followTerminalSize() {
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS)) {
        resizeterm(size.ws_row, size.ws_col);
    }
    // Centred where there is room; from the top-left corner where there is not.
    int newX = COLS > CON_COLUMNS ? (COLS - CON_COLUMNS) / 2 : 0;
    int newY = LINES > CON_ROWS ? (LINES - CON_ROWS) / 2 : 0;
    if (newX != originX || newY != originY || LINES != drawnLines || COLS != drawnColumns) {
        redrawAll = true;
    }
    originX = newX;
    originY = newY;
    drawnLines = LINES;
    drawnColumns = COLS;
}

void showModel() {
    followTerminalSize();
    if (redrawAll) {
        werase(stdscr);
    }
    for (int y = 0; y < CON_ROWS && originY + y < LINES; ++y) {
        for (int x = 0; x < CON_COLUMNS && originX + x < COLS; ++x) {
            ScreenCell cell = screenModel.cells[y][x];
            if (redrawAll || cell.ch != drawn[y][x].ch || cell.attr != drawn[y][x].attr) {
                drawCell(originY + y, originX + x, cell);
                drawn[y][x] = cell;
            }
        }
    }
    redrawAll = false;
    int shape = screenModel.cursorShape;
    int cursorRow = originY + screenModel.cursorY - 1;
    int cursorColumn = originX + screenModel.cursorX - 1;
    bool cursorFits = cursorRow < LINES && cursorColumn < COLS;
    int wanted = (shape == CON_CURSOR_HIDDEN || !cursorFits) ? 0 : 1;
    if (wanted != shownShape) {
        curs_set(wanted);   // ignored by terminals that cannot hide their cursor
        shownShape = wanted;
    }
    if (cursorFits) {
        wmove(stdscr, cursorRow, cursorColumn);
    }
    wrefresh(stdscr);
}

void pushCodes(KeyCodes codes) {
    for (int i = 0; i < codes.count && pendingCount < (int)(sizeof pendingKeys / sizeof *pendingKeys); ++i) {
        pendingKeys[pendingCount++] = codes.codes[i];
    }
}

int popCode() {
    int code = pendingKeys[0];
    memmove(pendingKeys, pendingKeys + 1, sizeof(int) * (size_t)(pendingCount - 1));
    --pendingCount;
    return code;
}

// After an Esc that the library did not recognise as the start of a known key: if more bytes
// are already there, the Esc began a sequence nobody here answers to (Alt with a key, a
// modified cursor key), and the whole sequence is dropped.
void finishEscape() {
    wint_t next;
    wtimeout(stdscr, 0);
    int kind = wget_wch(stdscr, &next);
    if (kind == ERR) {
        pushCodes(keyCodesForCharacter(CON_KEY_ESC));
        return;
    }
    if (kind == KEY_CODE_YES) {
        // Esc pressed just before a known key: both count.
        pushCodes(keyCodesForCharacter(CON_KEY_ESC));
        pushCodes(keyCodesForFunctionKey((int)next));
        return;
    }
    if (next != '[' && next != 'O') {
        return;
    }
    // CSI: parameter and intermediate bytes up to a final byte 0x40-0x7E; SS3: one byte.
    bool controlSequence = next == '[';
    wtimeout(stdscr, ESCAPE_WAIT_MS);
    while (wget_wch(stdscr, &next) == OK) {
        if (!controlSequence || (next >= 0x40 && next <= 0x7E)) {
            return;
        }
    }
}

// Reads one piece of input (waiting for it when wait is set) and queues its key codes.
void readInput(bool wait) {
    wint_t value;
    wtimeout(stdscr, wait ? -1 : 0);
    int kind = wget_wch(stdscr, &value);
    if (kind == ERR) {
        return;
    }
    if (kind == KEY_CODE_YES) {
        if (value == KEY_RESIZE) {
            redrawAll = true;
            showModel();
            return;
        }
        pushCodes(keyCodesForFunctionKey((int)value));
        return;
    }
    if (value == CON_KEY_ESC) {
        finishEscape();
        return;
    }
    pushCodes(keyCodesForCharacter((uint32_t)value));
}

// Sequences that terminals send for the keys the installer knows, beside the ones their
// terminfo entry names, so that the keys work under a TERM that does not quite fit.
void defineCommonSequences() {
    struct Sequence {
        const char* bytes;
        int key;
    };
    static const Sequence SEQUENCES[] = {
        {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},
        {"\033[D", KEY_LEFT},   {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},
        {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},   {"\033[H", KEY_HOME},
        {"\033[F", KEY_END},    {"\033OH", KEY_HOME},   {"\033OF", KEY_END},
        {"\033[1~", KEY_HOME},  {"\033[7~", KEY_HOME},  {"\033[4~", KEY_END},
        {"\033[8~", KEY_END},   {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},
        {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE}, {"\033OP", KEY_F(1)},
        {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},   {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)},
        {"\033[14~", KEY_F(4)}, {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},
        {"\033[18~", KEY_F(7)}, {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)},
        {"\033[21~", KEY_F(10)},
    };
    for (const Sequence& s : SEQUENCES) {
        if (key_defined(s.bytes) <= 0) {
            define_key(s.bytes, s.key);
        }
    }
}

void sleepMilliseconds(unsigned ms) {
    struct timespec rest;
    rest.tv_sec = ms / 1000;
    rest.tv_nsec = (long)(ms % 1000) * 1000000L;
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}  // namespace

void devInit() {
    if (active) {
        return;
    }
    checkUsable();
    setlocale(LC_CTYPE, "");
    unicodeGlyphs = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    tcgetattr(STDIN_FILENO, &savedModes);
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        failUnusable("the terminal could not be set up");
    }
    active = true;
    prepareRestoreBytes();
    installSignalHandlers();
    signalRestoreArmed = 1;
    // Raw: Ctrl-C, Ctrl-Z and Ctrl-S arrive as keys; nonl: Enter stays CR.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(ESCAPE_WAIT_MS);
    scrollok(stdscr, FALSE);
    defineCommonSequences();
    setUpColours();
    redrawAll = true;
    shownShape = -1;
    pendingCount = 0;
    atexit(devRestore);
}

int devGetKey() {
    if (!active) {
        return CON_KEY_ESC;
    }
    showModel();
    while (pendingCount == 0) {
        readInput(true);
    }
    return popCode();
}

int devKeyWaiting() {
    if (!active) {
        return 0;
    }
    showModel();
    if (pendingCount == 0) {
        readInput(false);
    }
    return pendingCount > 0 ? 1 : 0;
}

void devSound(unsigned hz) {
    // The terminal has one sound, the bell; a tone's start rings it, its end is silent.
    if (active && hz > 0) {
        beep();
    }
}

void devNoSound() {}

void devDelay(unsigned ms) {
    if (active) {
        showModel();
    }
    sleepMilliseconds(ms);
}

void devBell() {
    if (active) {
        beep();
    }
}

void devRestore() {
    if (!active) {
        return;
    }
    // The last state of the screen (blank, cursor home) is shown before the terminal is left.
    showModel();
    signalRestoreArmed = 0;
    active = false;
    endwin();
}
