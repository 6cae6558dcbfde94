// Conversions between DOS stamps and host times.
#include "pack/dos_time.h"

#include <cstdio>

namespace {

// Masks nothing, so each field must already fit its bits: year 1980 to 2107, month and day counted
// from 1. For 1996-03-15 the date is 16 << 9 | 3 << 5 | 15 = 8303.
DosStamp packStamp(int year, int month, int day, int hour, int minute, int second) {
    DosStamp stamp;
    stamp.date = (uint16_t)(((year - 1980) << 9) | (month << 5) | day);
    stamp.time = (uint16_t)((hour << 11) | (minute << 5) | (second / 2));
    return stamp;
}

}  // namespace

DosStamp dosStampFromTime(time_t when, int* clamp) {
    struct tm local {};
    *clamp = DOS_STAMP_EXACT;
    // A null result means the year does not fit struct tm, and then only the sign of the time
    // tells which end it fell off.
    if (localtime_r(&when, &local) == nullptr) {
        *clamp = when < 0 ? DOS_STAMP_TOO_EARLY : DOS_STAMP_TOO_LATE;
    } else if (local.tm_year + 1900 < 1980) {
        *clamp = DOS_STAMP_TOO_EARLY;
    } else if (local.tm_year + 1900 > 2107) {
        *clamp = DOS_STAMP_TOO_LATE;
    }
    if (*clamp == DOS_STAMP_TOO_EARLY) {
        return packStamp(1980, 1, 1, 0, 0, 0);
    }
    // Seven year bits end at 1980 + 127 = 2107, and 58 is the last second that halves evenly.
    if (*clamp == DOS_STAMP_TOO_LATE) {
        return packStamp(2107, 12, 31, 23, 59, 58);
    }
    // A leap second (60) has no DOS form; it belongs to the minute's end.
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return packStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, second);
}

time_t timeFromDosStamp(DosStamp stamp) {
    struct tm local {};
    local.tm_year = 80 + (stamp.date >> 9);
    // DOS months count from 1 and tm_mon from 0. A zero month becomes -1, which mktime turns into
    // December of the year before.
    local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
    local.tm_mday = stamp.date & 0x1F;
    local.tm_hour = stamp.time >> 11;
    local.tm_min = (stamp.time >> 5) & 0x3F;
    local.tm_sec = (stamp.time & 0x1F) * 2;
    // Lets mktime work out whether daylight saving time applied on that date.
    local.tm_isdst = -1;
    return mktime(&local);
}

std::string formatDosStamp(DosStamp stamp) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (stamp.date >> 9),
                  (stamp.date >> 5) & 0x0Fu, stamp.date & 0x1Fu, (unsigned)(stamp.time >> 11),
                  (stamp.time >> 5) & 0x3Fu, (stamp.time & 0x1Fu) * 2);
    return text;
}
