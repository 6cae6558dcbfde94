// DOS packed dates and times (as in FAT directory entries) against host times, in local time as
// the host installer sets them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct DosStamp {
    uint16_t time;   // bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours
    uint16_t date;   // bits 0-4 day, 5-8 month, 9-15 years since 1980
};

enum : int {
    DOS_STAMP_EXACT = 0,       // within the range (odd seconds still round down to even)
    DOS_STAMP_TOO_EARLY = 1,   // before 1980-01-01 00:00:00: clamped to it
    DOS_STAMP_TOO_LATE = 2,    // after 2107-12-31 23:59:58: clamped to it
};

// The stamp of a host time in local time; *clamp says whether and how it was clamped.
DosStamp dosStampFromTime(time_t when, int* clamp);

// The host time of a stamp, read as local time; fields out of their range are normalised.
time_t timeFromDosStamp(DosStamp stamp);

// "YYYY-MM-DD HH:MM:SS" of the stamp's fields as they stand.
std::string formatDosStamp(DosStamp stamp);
