// DOS packed dates and times (as in FAT directory entries) against host times, in local time as
// the host installer sets them: the one reading of the packed fields for the host installer, the
// packing tool and the tests.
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

// The fields of a stamp as they stand, not checked against their ranges.
struct DosStampFields {
    int year;     // 1980 + bits 9-15 of the date
    int month;    // bits 5-8
    int day;      // bits 0-4
    int hour;     // bits 11-15 of the time
    int minute;   // bits 5-10
    int second;   // bits 0-4, times 2
};
DosStampFields dosStampFields(DosStamp stamp);
// The stamp of these fields (second rounded down to even); each field must fit its bits.
DosStamp dosStampOf(int year, int month, int day, int hour, int minute, int second);
// Whether every field names a real time of day and a month and day that can exist: month 1-12,
// day 1-31, hour 0-23, minute 0-59, second 0-58.
bool dosStampInRange(DosStamp stamp);
// The fields as a struct tm to be read as local time (tm_isdst -1) or as UTC; fields out of
// their range stand as they are, for mktime or timegm to normalise.
struct tm dosStampTm(DosStamp stamp);

// The stamp of a host time in local time; *clamp says whether and how it was clamped.
DosStamp dosStampFromTime(time_t when, int* clamp);
// The same in UTC, for a time that must not depend on the machine's time zone.
DosStamp dosStampFromUtcTime(time_t when, int* clamp);

// The host time of a stamp, read as local time; fields out of their range are normalised.
time_t timeFromDosStamp(DosStamp stamp);

// "YYYY-MM-DD HH:MM:SS" of the stamp's fields as they stand.
std::string formatDosStamp(DosStamp stamp);
