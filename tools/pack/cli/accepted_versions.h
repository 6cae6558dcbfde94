// The earlier versions an update accepts: each a label and the files that identify it, taken
// from a directory (an installed copy, or the release's source tree) or from the installer that
// released it, and written as one group of the version table.
#pragma once

#include <string>
#include <vector>

#include "archive/version_record.h"
#include "pack/authoring/build_errors.h"
#include "pack/authoring/package.h"

// Appends the version's group (its label, then its members in DOS name order with length and
// CRC-32) to *table. False, with every problem noted at the version's place, when the version
// cannot be accepted.
bool addVersionGroup(const AcceptedVersion& version, std::vector<VersionRecord>* table,
                     BuildErrors* errors);
