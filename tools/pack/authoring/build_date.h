// The date a build gives its files: by default each file's modification time in local time; a
// date of the author's (date = "..." or --date) for every file; or, with SOURCE_DATE_EPOCH set as
// reproducible-build tools set it, modification times clamped to it and read in UTC, so that a
// checkout, a copy or a time zone does not change the installer's bytes.
#pragma once

#include <ctime>
#include <string>

#include "common/dos_time.h"

struct BuildDate {
    bool fixed = false;        // every file gets stamp
    DosStamp stamp{};
    bool clamped = false;      // SOURCE_DATE_EPOCH: no later than epoch, in UTC
    time_t epoch = 0;
};

// "YYYY-MM-DD HH:MM:SS" (seconds optional; an odd second is kept as the even one before it, as
// DOS keeps times) as a date for every file; false with the reason for a text that is no such
// time from 1980 to 2107.
[[nodiscard]] bool parseBuildDate(const std::string& text, BuildDate* date, std::string* why);

// SOURCE_DATE_EPOCH's value (whole seconds since 1970-01-01 UTC) as a clamp; false with the
// reason for one that is not such a number.
[[nodiscard]] bool sourceDateEpoch(const std::string& value, BuildDate* date, std::string* why);

// The stamp a file with this modification time gets; *clamp as for dosStampFromTime.
DosStamp buildStamp(const BuildDate& date, time_t modified, int* clamp);
