// The earlier versions an update accepts: each a label and the files that identify it, taken
// from a directory (an installed copy, or the release's source tree) or from the installer that
// released it, and written as one group of the version table.
#pragma once

#include <string>
#include <vector>

#include "archive/version_record.h"
#include "pack/authoring/build_errors.h"
#include "pack/authoring/package.h"

// The --accept LABEL=DIR values as the records a package file gives; throws PackError (status
// 1) for a value without its '='.
std::vector<AcceptedVersion> acceptedFromCommandLine(const std::vector<std::string>& values);

// Appends the version's group (its label, then its members in DOS name order with length and
// CRC-32) to *table, and gives the label as the table holds it. False, with every problem
// noted at the version's place, when the version cannot be accepted.
bool addVersionGroup(const AcceptedVersion& version, std::vector<VersionRecord>* table,
                     std::string* shownLabel, BuildErrors* errors);

// Whether every group of the table holds a member of this name; false without groups.
bool everyVersionHolds(const std::vector<VersionRecord>& table, const char* dosName);
