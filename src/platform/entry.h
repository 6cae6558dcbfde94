// The one entry the core gives the platforms: each platform's process start (the host's main,
// the DOS start-up) calls it and ends the process with the status it returns.
#pragma once

// Runs the installer; returns the exit status (1 after the parameter complaint, 2 after a noted
// failure, 0 otherwise). Returns only when the configuration program was not started.
int runInstaller(int argc, const char* const* argv);
