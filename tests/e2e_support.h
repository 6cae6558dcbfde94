// Helpers for end-to-end tests that run the real programs: in a tmux pane (a terminal that can
// be read back cell by cell, with colours), in a bare pseudo-terminal (every byte the program
// writes), or with plain pipes. Every wait polls with a timeout; nothing measures time.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_files.h"

namespace e2e {

// The temporary directories of host_files.h, by the names the runners have used.
using ::makeTempDir;
using ::removeTree;
using ::ScopedTempDir;

inline std::string binDir() {
    const char* dir = getenv("DOSINST_BIN");
    return dir != nullptr ? dir : "build/bin";
}

// Absolute, because the programs under test run in directories of their own.
inline std::string dosinstPath() {
    std::string path = binDir() + "/dosinst";
    char* absolute = realpath(path.c_str(), nullptr);
    if (absolute != nullptr) {
        path = absolute;
        free(absolute);
    }
    return path;
}

// A helper program built with the tests (DOSINST_TEST_TOOLS), such as terminal_probe.
inline std::string testToolPath(const char* name) {
    const char* dir = getenv("DOSINST_TEST_TOOLS");
    std::string path = std::string(dir != nullptr ? dir : "build/tests") + "/" + name;
    char* absolute = realpath(path.c_str(), nullptr);
    if (absolute != nullptr) {
        path = absolute;
        free(absolute);
    }
    return path;
}

inline void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Quotes text for sh.
inline std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

struct ProcessResult {
    int status = -1;        // exit status, or 128 + signal as a shell reports it
    std::string output;     // standard output (and, in a pseudo-terminal, standard error too)
    std::string errors;     // standard error, when run with pipes
};

inline int decodeWaitStatus(int raw) {
    if (WIFEXITED(raw)) {
        return WEXITSTATUS(raw);
    }
    if (WIFSIGNALED(raw)) {
        return 128 + WTERMSIG(raw);
    }
    return -1;
}

inline void readAll(int fd, std::string* into) {
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into->append(buffer, (size_t)got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return;   // end of file, or EIO once a pseudo-terminal's last writer is gone
        }
    }
}

inline std::vector<char*> argvOf(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In a forked child: applies the env entries ("NAME=value", or "NAME" to remove it), changes to
// dir when one is given and runs argv; ends the child with 126 or 127 when that fails.
[[noreturn]] inline void execInChild(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& env, const std::string& dir) {
    for (const std::string& entry : env) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            unsetenv(entry.c_str());
        } else {
            setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
        }
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
        _exit(126);
    }
    std::vector<char*> args = argvOf(argv);
    execv(args[0], args.data());
    _exit(127);
}

// Runs argv with standard input from /dev/null and standard output and error on pipes. env
// entries ("NAME=value", or "NAME" to remove it) change the child's environment.
inline ProcessResult runWithPipes(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& env = {},
                                  const std::string& dir = "") {
    ProcessResult result;
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        return result;
    }
    pid_t child = fork();
    if (child == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        execInChild(argv, env, dir);
    }
    close(out[1]);
    close(err[1]);
    // Standard error is small here; read it after standard output has ended.
    readAll(out[0], &result.output);
    readAll(err[0], &result.errors);
    close(out[0]);
    close(err[0]);
    int raw = 0;
    waitpid(child, &raw, 0);
    result.status = decodeWaitStatus(raw);
    return result;
}

// Runs argv with standard output and error going to temporary files, read once it has ended.
// For programs that leave a daemon behind holding their output open (tmux starting its server).
inline ProcessResult runCapturingToFiles(const std::vector<std::string>& argv) {
    ProcessResult result;
    char outName[] = "/tmp/dosinst-out-XXXXXX";
    char errName[] = "/tmp/dosinst-err-XXXXXX";
    int out = mkstemp(outName);
    int err = mkstemp(errName);
    if (out < 0 || err < 0) {
        return result;
    }
    pid_t child = fork();
    if (child == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(out, 1);
        dup2(err, 2);
        execInChild(argv, {}, "");
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    result.status = decodeWaitStatus(raw);
    close(out);
    close(err);
    result.output = readHostFile(outName);
    result.errors = readHostFile(errName);
    unlink(outName);
    unlink(errName);
    return result;
}

// Runs argv on a pseudo-terminal of 80 x 25 whose output is not post-processed (no CR added to
// LF), so that `output` holds exactly the bytes the program wrote to the terminal. The child
// gets no input.
inline ProcessResult runInPty(const std::vector<std::string>& argv,
                              const std::vector<std::string>& env = {},
                              const std::string& dir = "") {
    ProcessResult result;
    struct termios modes;
    memset(&modes, 0, sizeof modes);
    cfmakeraw(&modes);
    modes.c_lflag |= ISIG;
    struct winsize size;
    memset(&size, 0, sizeof size);
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, &modes, &size);
    if (child < 0) {
        return result;
    }
    if (child == 0) {
        execInChild(argv, env, dir);
    }
    readAll(master, &result.output);
    close(master);
    int raw = 0;
    waitpid(child, &raw, 0);
    result.status = decodeWaitStatus(raw);
    return result;
}

// One cell of a tmux pane as capture-pane -e describes it. Colours: 0-255 as set, -1 default.
struct PaneCell {
    std::string text;   // the cell's character, UTF-8
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool lineDrawing = false;   // text is a letter of the VT100 line-drawing set
};

struct PaneScreen {
    std::vector<std::vector<PaneCell>> rows;

    // Cell at column x, row y, counted from 1; a blank default cell beyond what was captured.
    PaneCell at(int x, int y) const {
        if (y >= 1 && y <= (int)rows.size() && x >= 1 && x <= (int)rows[y - 1].size()) {
            return rows[y - 1][x - 1];
        }
        return PaneCell{" ", -1, -1, false, false};
    }

    // Text of row y from column `from`, `count` cells.
    std::string text(int y, int from, int count) const {
        std::string line;
        for (int x = from; x < from + count; ++x) {
            line += at(x, y).text;
        }
        return line;
    }
};

// The foreground as an IBM colour 0-15 would show it: colours 0-7 with bold count as 8-15.
inline int brightForeground(const PaneCell& cell) {
    if (cell.fg >= 0 && cell.fg < 8 && cell.bold) {
        return cell.fg + 8;
    }
    return cell.fg;
}

inline void applySgr(const std::vector<int>& params, PaneCell* pen) {
    bool lineDrawing = pen->lineDrawing;   // not an attribute: the character set stays
    if (params.empty()) {
        *pen = PaneCell{};
        pen->lineDrawing = lineDrawing;
        return;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        int p = params[i];
        if (p == 0) {
            *pen = PaneCell{};
            pen->lineDrawing = lineDrawing;
        } else if (p == 1) {
            pen->bold = true;
        } else if (p == 22) {
            pen->bold = false;
        } else if (p >= 30 && p <= 37) {
            pen->fg = p - 30;
        } else if (p >= 40 && p <= 47) {
            pen->bg = p - 40;
        } else if (p >= 90 && p <= 97) {
            pen->fg = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            pen->bg = p - 100 + 8;
        } else if (p == 39) {
            pen->fg = -1;
        } else if (p == 49) {
            pen->bg = -1;
        } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
            (p == 38 ? pen->fg : pen->bg) = params[i + 2];
            i += 2;
        } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
            i += 4;   // direct colour: not used by the programs under test
        }
    }
}

// Parses capture-pane -p -e -N output. tmux carries attributes over from one line to the next.
inline PaneScreen parsePane(const std::string& captured) {
    PaneScreen screen;
    screen.rows.emplace_back();
    PaneCell pen;
    for (size_t i = 0; i < captured.size();) {
        unsigned char c = (unsigned char)captured[i];
        if (c == '\n') {
            screen.rows.emplace_back();
            ++i;
        } else if (c == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
            size_t end = i + 2;
            while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E)) {
                ++end;
            }
            if (end < captured.size() && captured[end] == 'm') {
                std::vector<int> params;
                std::string body = captured.substr(i + 2, end - i - 2);
                std::stringstream parts(body);
                std::string part;
                while (std::getline(parts, part, ';')) {
                    params.push_back(part.empty() ? 0 : atoi(part.c_str()));
                }
                applySgr(params, &pen);
            }
            i = end + 1;
        } else if (c == 0x0E || c == 0x0F) {
            // Shift out to the line-drawing set and back in, as tmux marks such cells.
            pen.lineDrawing = c == 0x0E;
            ++i;
        } else if (c == 0x1B && i + 2 < captured.size() &&
                   (captured[i + 1] == '(' || captured[i + 1] == ')')) {
            if (captured[i + 1] == '(') {
                pen.lineDrawing = captured[i + 2] == '0';
            }
            i += 3;
        } else if (c == 0x1B) {
            i += 2;
        } else {
            size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            PaneCell cell = pen;
            cell.text = captured.substr(i, length);
            screen.rows.back().push_back(cell);
            i += length;
        }
    }
    if (!screen.rows.empty() && screen.rows.back().empty()) {
        screen.rows.pop_back();
    }
    return screen;
}

// One tmux server of a test's own (its own socket and a configuration of its own), with one
// session "main" whose pane runs the program under test.
class Tmux {
public:
    explicit Tmux(const std::string& tag) {
        static int counter = 0;
        socket_ = "dosinst-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        configDir_ = makeTempDir("tmuxconf");
        config_ = configDir_ + "/tmux.conf";
        std::ofstream(config_) << "set -g remain-on-exit on\nset -g status off\n";
    }

    ~Tmux() {
        run({"kill-server"});
        removeTree(configDir_);
    }

    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Runs one tmux command; its standard output into *out.
    int run(const std::vector<std::string>& args, std::string* out = nullptr) const {
        std::vector<std::string> argv = {"/usr/bin/env", "tmux", "-u", "-L", socket_, "-f", config_};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessResult result = runCapturingToFiles(argv);
        if (out != nullptr) {
            *out = result.output;
        }
        return result.status;
    }

    // Starts argv in a detached pane of columns x rows, in dir, with a UTF-8 locale and the
    // environment changes in env ("NAME=value"); TERM is tmux's own unless env sets another.
    // A small shell stays the pane's process and the program runs as its child, because tmux
    // resumes a pane process that is stopped; the shell records the program's pid, its exit
    // status and the terminal's modes before and after it, outside dir.
    bool startProgram(const std::vector<std::string>& argv, const std::string& dir,
                      int columns = 80, int rows = 25, const std::vector<std::string>& env = {}) {
        std::string program;
        for (const std::string& arg : argv) {
            program.push_back(' ');
            program.append(shellQuote(arg));
        }
        std::string control = shellQuote(configDir_);
        std::ofstream script(configDir_ + "/run.sh");
        script << "export LC_ALL=C.UTF-8\n";
        for (const std::string& entry : env) {
            script << "export " << shellQuote(entry) << "\n";
        }
        script << "stty -g > " << control << "/modes-before\n"
               << "sh -c 'echo $$ > \"$0\"/pid.new && mv \"$0\"/pid.new \"$0\"/pid && exec \"$@\"' "
               << control << program << "\n"
               << "echo $? > " << control << "/status.new\n"
               << "stty -g > " << control << "/modes-after\n"
               << "mv " << control << "/status.new " << control << "/status\n"
               // The pane stays alive, so its terminal state can still be asked for.
               << "exec sleep 3600\n";
        script.close();
        return run({"new-session", "-d", "-s", "main", "-x", std::to_string(columns), "-y",
                    std::to_string(rows), "-c", dir, "exec sh " + control + "/run.sh"}) == 0;
    }

    // The program's pid, once it has started; 0 after timeoutMs.
    int programPid(int timeoutMs = 20000) const {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (hostExists(configDir_ + "/pid")) {
                return atoi(readHostFile(configDir_ + "/pid").c_str());
            }
            pause(10);
        }
        return 0;
    }

    // Polls until the program has ended; its exit status as the shell reports it (128 + the
    // signal that ended it), or -1 after timeoutMs.
    int waitForExit(int timeoutMs = 30000) const {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (hostExists(configDir_ + "/status")) {
                return atoi(readHostFile(configDir_ + "/status").c_str());
            }
            pause(20);
        }
        return -1;
    }

    // The terminal's modes (stty -g) before the program started and after it ended.
    std::string modesBefore() const {
        return readHostFile(configDir_ + "/modes-before");
    }
    std::string modesAfter() const {
        return readHostFile(configDir_ + "/modes-after");
    }

    std::string format(const std::string& fmt) const {
        std::string out;
        run({"display-message", "-p", "-t", "main", fmt}, &out);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out;
    }

    // The pane's cells as text, one line per row, trailing blanks kept.
    std::string captureText() const {
        std::string out;
        run({"capture-pane", "-p", "-N", "-t", "main"}, &out);
        return out;
    }

    PaneScreen captureScreen() const {
        std::string out;
        run({"capture-pane", "-p", "-e", "-N", "-t", "main"}, &out);
        return parsePane(out);
    }

    // Keys by tmux's names ("Enter", "Escape", "Up", "F1", "C-c") or, with literal, as text.
    void sendKeys(const std::vector<std::string>& keys, bool literal = false) const {
        std::vector<std::string> args = {"send-keys", "-t", "main"};
        if (literal) {
            args.push_back("-l");
        }
        args.insert(args.end(), keys.begin(), keys.end());
        run(args);
    }

    // Polls until the pane shows text somewhere; false after timeoutMs.
    bool waitForText(const std::string& text, int timeoutMs = 20000) const {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (captureText().find(text) != std::string::npos) {
                return true;
            }
            pause(10);
        }
        return false;
    }

    // Polls until the pane's content stops changing (after its program was stopped).
    PaneScreen waitForStillScreen(int timeoutMs = 5000) const {
        std::string last = captureText();
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            pause(50);
            std::string now = captureText();
            if (now == last) {
                break;
            }
            last = now;
        }
        return captureScreen();
    }

private:
    std::string socket_;
    std::string configDir_;
    std::string config_;
};

}  // namespace e2e
