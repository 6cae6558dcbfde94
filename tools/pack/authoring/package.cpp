// What the package record tells of itself: its message source's name and its version groups.
#include "pack/authoring/package.h"

#include <algorithm>
#include <cstring>

#include "driver/program_frame.h"

// Answers questions about a package from its fields and its version table. In the table a label
// record opens a group, and the records after it are the group's members up to the next label.
std::string messageSourceName(const Package& package) {
    return package.messagesPath.empty() ? "the built-in wording" : package.messagesPath;
}

std::vector<std::string> versionLabels(const std::vector<VersionRecord>& table) {
    std::vector<std::string> labels;
    for (const VersionRecord& record : table) {
        if (record.isLabel) {
            labels.emplace_back(record.name, strnlen(record.name, sizeof record.name));
        }
    }
    return labels;
}

bool everyVersionHolds(const std::vector<VersionRecord>& table, const char* dosName) {
    int groups = 0, holding = 0;
    bool holds = false;
    for (const VersionRecord& record : table) {
        // A group is complete only when the next label comes, so its result is counted here, and
        // the last group's after the loop. With two groups and the name in one, holding is 1 of 2
        // and the answer is false.
        if (record.isLabel) {
            holding += holds ? 1 : 0;
            ++groups;
            holds = false;
        } else if (std::strncmp(record.name, dosName, sizeof record.name) == 0) {
            holds = true;
        }
    }
    holding += holds ? 1 : 0;
    return groups > 0 && holding == groups;
}

bool configProgramThere(const PackInput& archive) {
    return std::any_of(archive.files.begin(), archive.files.end(),
                       [](const PackFile& file) { return file.dosName == CONFIG_PROGRAM; }) ||
           everyVersionHolds(archive.versions, CONFIG_PROGRAM);
}
