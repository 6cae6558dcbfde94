// An archive read from a file for the commands that take one apart (list, extract, messages).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/format/archive_reader.h"

// Reads the whole file into *bytes and opens the archive in it; throws PackError (status 2) with
// the first problem when the archive cannot be opened.
void openArchiveFile(const std::string& path, std::vector<uint8_t>* bytes, ArchiveInfo* info);
