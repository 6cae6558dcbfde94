// The package file of `dosinst-pack build -f PACKAGE.toml`: the whole build described in TOML.
//
//   output = "INSTALL.EXE"
//   default-dir = 'C:\GAMES\ROCK'
//   messages = "messages.txt"
//   required-kb = 900
//   store = false
//   files = ["ROCK.EXE", { source = "data/levels-of-the-mine.dat", name = "LEVELS.DAT" },
//            { source = "MUSIC.DAT", store = true }]
//   [[accept]]
//   label = "V1.0"
//   dir = "old/1.0"
//
// Paths are relative to the package file's folder.
#pragma once

#include <string>

#include "pack/authoring/build_errors.h"
#include "pack/authoring/package.h"

// Fills what the command line left open in *package from the package file. Every key that is
// unknown or has a value of the wrong kind is noted in *errors at its FILE:LINE:COLUMN and left
// out; TOML that does not parse throws PackError (status 1) at its place.
void readPackageFile(const std::string& path, Package* package, BuildErrors* errors);
