// The machines of the DOS cases: DOSBox over mounted folders, and Bochs booting the FreeDOS floppy
// with two FAT hard disks made from the folders and read back into them after the run. Every run
// ends on a condition (DOSBox's exit, Bochs' shutdown port); the guard timeout only catches an
// emulator that hangs.
#include "dos_machines.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "disk_images.h"
#include "host_files.h"

namespace {

// These paths are checked by runnerMissing before a run. The two BIOS paths also go into the Bochs
// configuration, while the plugin is only looked for, because "display_library: x" needs it.
const char* const BOCHS_BIOS = "/usr/share/bochs/BIOS-bochs-latest";
const char* const BOCHS_VGA_BIOS = "/usr/share/vgabios/vgabios.bin";
const char* const BOCHS_X_PLUGIN = "/usr/lib/x86_64-linux-gnu/bochs/plugins/libbx_x_gui.so";
// Only an emulator that hangs itself meets this: a run takes seconds, the largest archive's
// check of 2,977 files by name on FreeDOS a few minutes.
const char* const GUARD_SECONDS = "900";
// Bochs' emulated instructions per second: the machine's clock runs on them, so a lower figure
// ends the BIOS's and FreeDOS's waits in fewer instructions.
const char* const BOCHS_IPS = "10000000";
// D is always this size under Bochs; C is too, unless the case wants a small or full drive.
const int HARD_DISK_MB = 16;
const int SMALL_DISK_MB = 1;
// 115 * 1024 = 117,760. Both emulators' full-drive cases take this figure, so a DOS program meets
// the same shortage on either.
const uint32_t FULL_DRIVE_FREE = 115 * 1024;
// Used only for DOSBox's full drive. Bochs gets its full drive as a small hard disk instead.
const int FULL_FLOPPY_KB = 360;
const int FLOPPY_KB = 1440;

// Needs a shell, since "command" is built into it. The name is pasted in unquoted, so pass plain
// program names only.
bool onPath(const char* program) {
    std::string command = std::string("command -v ") + program + " > /dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// Steps back over one newline more than the lines wanted, because the text normally ends in one.
// For "a\nb\nc\n" and 2 lines, the newlines at 5, 3 and 1 are found and "b\nc\n" is returned. A
// text with fewer newlines comes back whole.
std::string tailOf(const std::string& path, size_t lines) {
    std::string text = readHostFile(path);
    size_t at = text.size();
    for (size_t n = 0; n <= lines && at > 0; ++n) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) {
            return text;
        }
    }
    return text.substr(at + 1);
}

// The lines of Bochs' log that say why it stopped: its panics and errors.
std::string bochsComplaints(const std::string& logPath) {
    std::istringstream log(readHostFile(logPath));
    std::string line;
    std::string found;
    while (std::getline(log, line)) {
        if (line.find("p[") != std::string::npos || line.find("e[") != std::string::npos) {
            found += line + "\n";
        }
    }
    // The last complaints are kept, as they are nearest to the stop. The cut counts characters, so
    // the first line shown may be partial.
    return found.size() > 2000 ? found.substr(found.size() - 2000) : found;
}

// With XMS, EMS and upper memory blocks off, programs get conventional memory only.
const char* const DOSBOX_CONFIG =
    "[sdl]\noutput=surface\n[dosbox]\nmemsize=16\n[cpu]\ncore=normal\ncycles=max\n"
    "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[dos]\nxms=false\nems=false\n"
    "umb=false\n";

// Returns an empty string on success and otherwise a message for the test's report. Mounted
// folders are written to directly by DOSBox, so only the full drive, which is an image, needs
// copying back.
std::string runOnDosbox(const DosMachine& machine) {
    std::string conf = machine.work + "/dosbox.conf";
    writeHostFile(conf, DOSBOX_CONFIG);
    // A home of its own, so that no configuration of the user's takes part.
    std::string home = machine.work + "/home";
    std::filesystem::create_directories(home);
    std::string mountC = "mount c \"" + machine.driveC + "\"";
    std::string image = machine.work + "/full.img";
    // Each kind changes only how C is mounted: a reported 1 MB of free space, a CD-ROM type that
    // refuses writes, or a floppy image that really fills up. Other kinds keep the plain folder
    // mount.
    if (machine.driveKind == DRIVE_SMALL) {
        mountC += " -freesize 1";
    } else if (machine.driveKind == DRIVE_READ_ONLY) {
        mountC += " -t cdrom";
    } else if (machine.driveKind == DRIVE_FULL) {
        std::string failure = makeFloppyImage(image, FULL_FLOPPY_KB, machine.driveC,
                                              FULL_DRIVE_FREE);
        if (!failure.empty()) {
            return failure;
        }
        mountC = "imgmount c \"" + image + "\" -t floppy";
    }
    std::string log = machine.work + "/dosbox.log";
    // The -c commands run in this order, so both drives exist before RUN.BAT starts. CALL is
    // needed for control to come back to "exit"; without it DOSBox would stay open until the guard
    // ends it, and timeout would then give status 124. The dummy SDL drivers do away with a screen
    // and sound card.
    int status = runProgram({"timeout", GUARD_SECONDS, "dosbox", "-conf", conf, "-c", mountC, "-c",
                             "mount d \"" + machine.driveD + "\"", "-c", "d:", "-c",
                             "CALL RUN.BAT", "-c", "exit"},
                            log, {"HOME=" + home, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    if (status != 0) {
        return "DOSBox ended with status " + std::to_string(status) + ":\n" + tailOf(log, 20);
    }
    if (machine.driveKind == DRIVE_FULL) {
        return readImageInto(image, 0, machine.driveC);
    }
    return "";
}

// The floppy that boots: the FreeDOS files, our start-up files and the programs the run needs.
std::string makeBootFloppy(const DosMachine& machine, const std::string& floppy) {
    std::string platform = dosPlatformDir();
    std::error_code error;
    std::filesystem::copy_file(platform + "/FREEDOS.IMG", floppy,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        return "cannot copy FREEDOS.IMG: " + error.message();
    }
    // The copy takes over the source's permissions, so a read-only FREEDOS.IMG would give a floppy
    // mcopy cannot write. The error code is not looked at here; a failure would show when mcopy
    // runs.
    std::filesystem::permissions(floppy, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, error);
    std::string boot = machine.work + "/boot";
    std::filesystem::create_directories(boot);
    // /N turns off the start-up keys and /F skips the wait for them, so the boot runs unattended.
    std::string config = "SWITCHES=/N /F\r\nFILES=20\r\nBUFFERS=20\r\n";
    std::vector<std::string> files = {boot + "/CONFIG.SYS", boot + "/AUTOEXEC.BAT",
                                      dosBuildDir() + "/SHUTDOWN.COM"};
    // This runner differs from plain FreeDOS only in loading the memory manager, so the driver has
    // to be named in CONFIG.SYS and also be copied to the floppy.
    if (machine.runner == RUNNER_FREEDOS_JEMMEX) {
        config = "SWITCHES=/N /F\r\nDEVICE=A:\\JEMMEX.EXE\r\nFILES=20\r\nBUFFERS=20\r\n";
        files.push_back(platform + "/JEMMEX.EXE");
    }
    // /P keeps the shell resident and makes it run AUTOEXEC.BAT; /E:512 sets its environment size.
    config += "SHELL=A:\\COMMAND.COM /E:512 /P\r\n";
    // The batch is named by its full path: the installer leaves DOS in the target directory.
    std::string autoexec = "@ECHO OFF\r\nD:\r\nCALL D:\\RUN.BAT\r\nA:\\SHUTDOWN.COM\r\n";
    writeHostFile(boot + "/CONFIG.SYS", config);
    writeHostFile(boot + "/AUTOEXEC.BAT", autoexec);
    // -o overwrites files already on the floppy without asking, which matters because runProgram
    // gives no input to answer with. "::" is the root directory of the image named by -i.
    std::vector<std::string> argv = {"mcopy", "-o", "-i", floppy};
    argv.insert(argv.end(), files.begin(), files.end());
    argv.push_back("::");
    if (runProgram(argv, machine.work + "/mcopy-boot.log") != 0) {
        return "cannot write the boot floppy: " + readHostFile(machine.work + "/mcopy-boot.log");
    }
    return "";
}

// cMegabytes must be the size c.img was made with, since the cylinder count is worked out from it.
std::string bochsConfig(const DosMachine& machine, int cMegabytes) {
    std::ostringstream conf;
    // A flat image carries no geometry, so it is stated here: a cylinder is 16 * 63 * 512 =
    // 516,096 bytes. A panic is fatal so that Bochs ends instead of asking what to do, and
    // "sync=none" lets the emulated clock run free of the host's.
    conf << "megs: 16\n"
         << "romimage: file=" << BOCHS_BIOS << "\n"
         << "vgaromimage: file=" << BOCHS_VGA_BIOS << "\n"
         << "floppya: 1_44=" << machine.work << "/a.img, status=inserted\n"
         << (machine.driveKind == DRIVE_WRITE_PROTECTED_FLOPPY
                 ? "floppyb: 1_44=" + machine.work + "/b.img, status=inserted, write_protected=1\n"
                 : "")
         << "ata0-master: type=disk, path=" << machine.work << "/c.img, mode=flat, cylinders="
         << hardDiskCylinders(cMegabytes) << ", heads=16, spt=63\n"
         << "ata0-slave: type=disk, path=" << machine.work << "/d.img, mode=flat, cylinders="
         << hardDiskCylinders(HARD_DISK_MB) << ", heads=16, spt=63\n"
         << "boot: floppy\n"
         << "display_library: x\n"
         << "port_e9_hack: enabled=1\n"
         << "sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy\n"
         << "speaker: enabled=0\n"
         << "log: " << machine.work << "/bochs.log\n"
         << "panic: action=fatal\n"
         << "error: action=report\n"
         << "clock: sync=none\n"
         << "cpu: ips=" << BOCHS_IPS << "\n";
    return conf.str();
}

// Prepares the floppy and disks, boots, then copies the drives back into their folders. The first
// failure ends the work and its text is returned; an empty string means success.
std::string runOnBochs(const DosMachine& machine) {
    std::string display = testDisplay();
    if (display.empty()) {
        return "Xvfb did not start";
    }
    std::string failure = makeBootFloppy(machine, machine.work + "/a.img");
    if (!failure.empty()) {
        return failure;
    }
    bool floppy = machine.driveKind == DRIVE_WRITE_PROTECTED_FLOPPY;
    // A full drive is also made on the small disk, so less filler is needed to leave only
    // FULL_DRIVE_FREE.
    int cMegabytes = machine.driveKind == DRIVE_SMALL || machine.driveKind == DRIVE_FULL
                         ? SMALL_DISK_MB
                         : HARD_DISK_MB;
    uint32_t leaveFree = machine.driveKind == DRIVE_FULL ? FULL_DRIVE_FREE : 0;
    // In the write-protected case driveC's files go on floppy B. The first hard disk is still
    // made, from this empty folder, so that the second one keeps the letter D that AUTOEXEC.BAT
    // changes to.
    std::string empty = machine.work + "/empty";
    std::filesystem::create_directories(empty);
    if (floppy) {
        failure = makeFloppyImage(machine.work + "/b.img", FLOPPY_KB, machine.driveC, 0);
    }
    // Each later image is made only if the earlier ones succeeded, so the first message is the one
    // kept.
    if (failure.empty()) {
        failure = makeHardDiskImage(machine.work + "/c.img", cMegabytes,
                                    floppy ? empty : machine.driveC, leaveFree);
    }
    if (failure.empty()) {
        failure = makeHardDiskImage(machine.work + "/d.img", HARD_DISK_MB, machine.driveD, 0);
    }
    if (!failure.empty()) {
        return failure;
    }
    writeHostFile(machine.work + "/bochsrc", bochsConfig(machine, cMegabytes));
    // Debian's Bochs starts in its debugger, which is told to go on.
    writeHostFile(machine.work + "/debugger.rc", "c\n");
    // The exit status is dropped, because success is judged by the text Bochs leaves in this file.
    std::string output = machine.work + "/bochs.out";
    (void)runProgram({"timeout", GUARD_SECONDS, "bochs", "-q", "-f", machine.work + "/bochsrc",
                      "-rc", machine.work + "/debugger.rc"},
                     output, {"DISPLAY=" + display}, {"WAYLAND_DISPLAY"});
    // AUTOEXEC.BAT starts SHUTDOWN.COM only after RUN.BAT returns, so a hung or panicked guest
    // leaves no such line.
    if (readHostFile(output).find("Shutdown port: shutdown requested") == std::string::npos) {
        return "Bochs did not end through its shutdown port:\n" + tailOf(output, 12) +
               bochsComplaints(machine.work + "/bochs.log");
    }
    // A floppy's file system starts at byte 0, while a hard disk's starts at its partition.
    failure = floppy ? readImageInto(machine.work + "/b.img", 0, machine.driveC)
                     : readImageInto(machine.work + "/c.img", HARD_DISK_PARTITION_OFFSET,
                                     machine.driveC);
    if (failure.empty()) {
        failure = readImageInto(machine.work + "/d.img", HARD_DISK_PARTITION_OFFSET, machine.driveD);
    }
    return failure;
}

// 0 means no start was tried, a negative value that fork failed, and a positive one is the server
// to stop at exit.
pid_t xvfbPid = 0;

void stopDisplay() {
    // The test matters: kill with -1 would signal every process the user may signal.
    if (xvfbPid > 0) {
        kill(xvfbPid, SIGTERM);
        waitpid(xvfbPid, nullptr, 0);
    }
}

}  // namespace

const char* runnerName(DosRunner runner) {
    switch (runner) {
    case RUNNER_DOSBOX:
        return "dosbox";
    case RUNNER_FREEDOS:
        return "freedos";
    case RUNNER_FREEDOS_JEMMEX:
        return "freedos_jemmex";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

std::string dosBuildDir() {
    const char* dir = getenv("DOSINST_DOS_DIR");
    return dir != nullptr ? dir : "build/dos";
}

std::string hostBinDir() {
    const char* dir = getenv("DOSINST_BIN");
    return dir != nullptr ? dir : "build/bin";
}

std::string dosPlatformDir() {
    const char* dir = getenv("DOSINST_DOS_PLATFORM");
    // An empty variable counts as unset here, unlike in the two functions above.
    if (dir != nullptr && *dir != 0) {
        return dir;
    }
    const char* source = getenv("DOSINST_SOURCE");
    return std::string(source != nullptr ? source : ".") + "/../shared/dos-platform";
}

// An empty string means the runner can be used; otherwise the text says what to install or where
// to look.
std::string runnerMissing(DosRunner runner) {
    // Asked of every runner, as DOSBox's full drive is an image too.
    if (!onPath("mcopy") || !onPath("mkfs.fat")) {
        return "mtools or dosfstools is missing";
    }
    if (runner == RUNNER_DOSBOX) {
        return onPath("dosbox") ? "" : "dosbox is not installed";
    }
    if (!onPath("bochs") || !hostExists(BOCHS_BIOS) || !hostExists(BOCHS_VGA_BIOS) ||
        !hostExists(BOCHS_X_PLUGIN) || !onPath("Xvfb")) {
        return "Bochs with its x display (bochs, bochs-x, bochsbios, vgabios) or Xvfb is missing";
    }
    std::string platform = dosPlatformDir();
    if (!hostExists(platform + "/FREEDOS.IMG") || !hostExists(platform + "/JEMMEX.EXE")) {
        return "the FreeDOS floppy and JEMMEX are not in " + platform +
               " (DOSINST_DOS_PLATFORM names their folder)";
    }
    return "";
}

std::string runDosMachine(const DosMachine& machine) {
    // Must come first: both runners put their configuration, images and logs in this folder.
    std::filesystem::create_directories(machine.work);
    if (machine.runner == RUNNER_DOSBOX) {
        if (machine.driveKind == DRIVE_WRITE_PROTECTED_FLOPPY) {
            return "DOSBox has no write-protected floppy";
        }
        return runOnDosbox(machine);
    }
    return runOnBochs(machine);
}

// Returns the program's exit status, or 128 plus the signal that killed it, so SIGKILL gives 137.
// -1 means it could not be started or waited for, 126 that the child's files or folder failed, 127
// that the program could not be executed. argv must hold at least the program's name.
int runProgram(const std::vector<std::string>& argv, const std::string& outPath,
               const std::vector<std::string>& env, const std::vector<std::string>& unset,
               const std::string& dir) {
    pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        // Opened before chdir, so a relative outPath is taken from the caller's folder and not
        // from dir.
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || (!dir.empty() && chdir(dir.c_str()) != 0)) {
            _exit(126);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Removal comes before setting, so a name in both lists ends up set.
        for (const std::string& name : unset) {
            unsetenv(name.c_str());
        }
        for (const std::string& setting : env) {
            // Split at the first "=", so "A=b=c" sets A to "b=c".
            size_t equals = setting.find('=');
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        // The pointers lead into argv's own strings, which stay alive until execvp replaces the
        // process.
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit and not exit: the child inherits the parent's exit handlers, and stopDisplay would
        // kill the Xvfb the other runs share.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string testDisplay() {
    static std::string display;
    // One server serves the whole process. A failed start is remembered as well, since xvfbPid is
    // no longer 0, so later calls return the empty string at once.
    if (!display.empty() || xvfbPid != 0) {
        return display;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return "";
    }
    xvfbPid = fork();
    if (xvfbPid == 0) {
        int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        close(pipeEnds[0]);
        // The write end stays open across exec, and -displayfd tells Xvfb to report on it the free
        // display number it picked.
        std::string fd = std::to_string(pipeEnds[1]);
        // -noreset: between two clients the server would reset and refuse connections a while.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
               "-screen", "0", "1024x768x24", (char*)nullptr);
        _exit(127);
    }
    // The parent must drop its copy, or the read below would never see the end of the pipe if Xvfb
    // died.
    close(pipeEnds[1]);
    if (xvfbPid < 0) {
        close(pipeEnds[0]);
        return "";
    }
    atexit(stopDisplay);
    // Xvfb writes its display's number once it accepts clients.
    std::string number;
    char ch;
    // Blocks until the server is ready, so callers can connect at once. "99\n" becomes ":99"; a
    // server that fails to start closes the pipe, and the number stays empty.
    while (read(pipeEnds[0], &ch, 1) == 1 && ch != '\n') {
        number += ch;
    }
    close(pipeEnds[0]);
    if (!number.empty()) {
        display = ":" + number;
    }
    return display;
}
