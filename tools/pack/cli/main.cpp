// dosinst-pack: builds, lists, checks, extracts and wraps dosinst installers.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "pack/cli/commands.h"
#include "pack/host_io/pack_io.h"

namespace {

// CLI11 reports in several lines; every failure of ours is one line.
int usageError(const std::string& text) {
    packFailure(text + " (see dosinst-pack --help)");
    return PACK_EXIT_USAGE;
}

// The command is the first argument that is not an option (the program itself has no option
// that takes a value); CLI11 would take an unknown one for a stray argument.
const char* unknownCommand(int argc, char** argv, const CLI::App& app) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            continue;
        }
        for (const CLI::App* command : app.get_subcommands({})) {
            if (command->get_name() == argv[i]) {
                return nullptr;
            }
        }
        return argv[i];
    }
    return nullptr;
}

}  // namespace

// The bash completion in dosinst-pack.bash offers these commands and options: change it with them
// (tests/install/completion_test.sh compares it with --help).
int main(int argc, char** argv) {
    CLI::App app{"dosinst-pack: builds, lists, checks, extracts, wraps and previews dosinst "
                 "installers.",
                 "dosinst-pack"};
    app.require_subcommand(1, 1);
    app.set_version_flag("--version", "dosinst-pack " DOSINST_VERSION);

    BuildOptions build;
    CLI::App* buildCommand = app.add_subcommand("build", "Build an installer for the given files.");
    buildCommand->add_option("-f,--file", build.packageFile,
                             "Package file (TOML) that describes the whole build; the options "
                             "given here override it");
    buildCommand->add_option("-o,--output", build.output,
                             "The installer to write (required, here or in the package file)");
    buildCommand->add_option("--messages", build.messagesPath,
                             "Message text source (UTF-8); default: plain English text");
    buildCommand->add_option("--default-dir", build.defaultDir,
                             "Directory the installer offers, e.g. C:\\GAMES\\FOO (required, here "
                             "or in the package file)");
    buildCommand->add_option("--required-kb", build.requiredKb,
                             "Space the installation needs, KB (default: the files' sizes)")
        ->check(CLI::Range(0, 32767));
    buildCommand->add_option("--accept", build.accept,
                             "LABEL=DIR: accept an earlier version whose files are DIR's (update)")
        ->allow_extra_args(false);   // one value per --accept, however often it is given
    CLI::Option* store =
        buildCommand->add_flag("--store", build.store, "Store every file, never compress");
    // An option that would change nothing in the combination given is refused, not ignored.
    buildCommand->add_option("-j,--jobs", build.jobs,
                             "Threads that compress (default: one per processor, at most 16); "
                             "the output does not depend on it")
        ->check(CLI::Range(1, 256))
        ->excludes(store);
    CLI::Option* host = buildCommand->add_flag(
        "--host", build.host, "Write a host installer (the dosinst program followed by the image)");
    buildCommand->add_option("--runtime", build.runtimePath,
                             "Host installer program for --host (default: dosinst beside this "
                             "program, else the installed ../libexec/dosinst/dosinst)")
        ->needs(host);
    buildCommand->add_flag("--strict", build.strict,
                           "Treat every warning as an error: nothing is written, status 1");
    buildCommand->add_flag("-q,--quiet", build.quiet, "No summary line on a terminal");
    buildCommand->add_option("FILE", build.files, "Files to install, with DOS 8.3 names");
    buildCommand->footer(
        "Warnings (standard error; FILE:LINE:COLUMN: warning: ... when they point into the\n"
        "message source): section names the installer does not use, missing sections of screens\n"
        "it shows, [rev]/[norev] without --accept, [config] without CONFIG.EXE, lines wider than\n"
        "the window, sections that scroll, [dir] without %d or with its field outside the window,\n"
        "unknown or lone % escapes, no files, and default directories that are not 8.3, not on C:\n"
        "or not from a root. Each section is drawn with the installer's own renderer, with the\n"
        "widest values of %f, %k, %v and %d.\n\n"
        "Package file (-f): TOML with the keys output, default-dir, messages, required-kb,\n"
        "store, files (paths, or tables { source = \"...\", name = \"LEVELS.DAT\", store = true })\n"
        "and [[accept]] tables with label and dir; paths from the file's folder. See\n"
        "docs/dosinst-pack.md.");

    ListOptions list;
    CLI::App* listCommand = app.add_subcommand("list", "List what an installer's archive holds.");
    listCommand->add_option("FILE", list.file, "DOS-format or host installer")->required();
    listCommand->add_flag("--json", list.json, "Write the listing as JSON");

    MessagesOptions messages;
    CLI::App* messagesCommand =
        app.add_subcommand("messages", "Write an installer's message text as source.");
    messagesCommand->add_option("FILE", messages.file, "DOS-format or host installer")->required();
    messagesCommand->add_option("-o,--output", messages.output,
                                "Write the source here instead of standard output");

    CheckOptions check;
    CLI::App* checkCommand =
        app.add_subcommand("check", "Read the whole archive and report the first problem.");
    checkCommand->add_option("FILE", check.file, "DOS-format or host installer")->required();
    checkCommand->add_flag("-q,--quiet", check.quiet, "Print nothing when the archive is sound");

    ExtractOptions extract;
    CLI::App* extractCommand =
        app.add_subcommand("extract", "Write every file of an archive into a directory.");
    extractCommand->add_option("FILE", extract.file, "DOS-format or host installer")->required();
    extractCommand->add_option("-C,--output-dir", extract.directory,
                               "Directory to extract into (default: the current one)");
    extractCommand->add_flag("-q,--quiet", extract.quiet, "Print only errors, no progress");

    WrapOptions wrap;
    CLI::App* wrapCommand =
        app.add_subcommand("wrap", "Make a host installer from a DOS-format installer.");
    wrapCommand->add_option("INSTALL.EXE", wrap.input, "DOS-format installer")->required();
    wrapCommand->add_option("-o,--output", wrap.output, "The host installer to write")->required();
    wrapCommand->add_option("--runtime", wrap.runtimePath,
                            "Host installer program (default: dosinst beside this program, else "
                            "the installed ../libexec/dosinst/dosinst)");

    PreviewOptions preview;
    CLI::App* previewCommand = app.add_subcommand(
        "preview", "Draw every screen of an installer as the installer draws it.");
    previewCommand->add_option("FILE", preview.file, "DOS-format or host installer")->required();
    previewCommand->add_option("--screen", preview.screen, "Only this screen")
        ->check(CLI::IsMember({"welcome", "dir", "nodir", "rev", "norev", "nospace", "copyinfo",
                               "installing", "done", "config"}));
    previewCommand->add_option("--format", preview.format,
                               "text (default): 25 lines of 80 characters; ansi: the same in "
                               "colour; png: a picture")
        ->check(CLI::IsMember({"text", "ansi", "png"}));
    previewCommand->add_option("-o,--output", preview.output,
                               "Write here instead of standard output; for png, the picture of "
                               "one screen, or a directory for several");
    previewCommand->add_option("--free-kb", preview.freeKb,
                               "Free space %f shows on nospace and after (default: 1 KB less than "
                               "needed on nospace, 2097120 after)")
        ->check(CLI::Range(0, 2147483647));
    previewCommand->add_option("--label", preview.label,
                               "Earlier version %v shows on rev, norev and after (default: the "
                               "first accepted, the last on norev)");
    previewCommand->footer(
        "Each screen is made by the installer's own frame, renderer, line editor and file\n"
        "extraction on the host's screen model (the copying writes into a scratch drive C:).\n"
        "Without --screen: every screen the installer can show for this package, each headed\n"
        "by [NAME] in text and ansi, NAME.png in the -o directory for png. See docs/dosinst-pack.md.");
    previewCommand->add_option("--font", preview.font,
                               "PSF console font of the pictures (default: " +
                                   preview.font + ")");

    if (const char* command = unknownCommand(argc, argv, app)) {
        return usageError(std::string("unknown command '") + command + "'");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());   // the help of the command that asked for it
        return PACK_EXIT_OK;
    } catch (const CLI::CallForAllHelp&) {
        std::printf("%s", app.help("", CLI::AppFormatMode::All).c_str());
        return PACK_EXIT_OK;
    } catch (const CLI::CallForVersion&) {
        // Authors ship what this program writes: the licence belongs with the version.
        std::printf("dosinst-pack %s\n"
                    "Copyright (c) 2026 the dosinst developers. MIT licence, without warranty:\n"
                    "its text is in LICENSE and in the copyright file of the documentation.\n",
                    DOSINST_VERSION);
        return PACK_EXIT_OK;
    } catch (const CLI::ParseError& error) {
        return usageError(error.what());
    }

    try {
        if (buildCommand->parsed()) {
            build.defaultDirGiven = buildCommand->count("--default-dir") > 0;
            return runBuild(build);
        }
        if (previewCommand->parsed()) {
            return runPreview(preview);
        }
        if (listCommand->parsed()) {
            return runList(list);
        }
        if (messagesCommand->parsed()) {
            return runMessages(messages);
        }
        if (checkCommand->parsed()) {
            return runCheck(check);
        }
        if (extractCommand->parsed()) {
            return runExtract(extract);
        }
        return runWrap(wrap);
    } catch (const PackError& error) {
        std::fflush(stdout);
        if (*error.what() != 0) {   // empty: the errors are written already (build_errors.h)
            packFailure(error.what());
        }
        return error.status;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        packFailure(error.what());
        return PACK_EXIT_DAMAGED;
    }
}
