// Conversions between DOS stamps, their fields and host times.
#include "common/dos_time.h"

#include <cstdio>

// Splits and packs the 16-bit date and time words with shifts and masks, and builds the other
// conversions on that pair. Host times go through stampFromTime, which clamps the year before
// packing; the way back goes through dosStampTm and mktime. The range test and the text form also
// work on the unpacked fields.
DosStampFields dosStampFields(DosStamp stamp) {
    DosStampFields fields;
    fields.year = 1980 + (stamp.date >> 9);
    fields.month = (stamp.date >> 5) & 0x0F;
    fields.day = stamp.date & 0x1F;
    fields.hour = stamp.time >> 11;
    fields.minute = (stamp.time >> 5) & 0x3F;
    fields.second = (stamp.time & 0x1F) * 2;
    return fields;
}

DosStamp dosStampOf(int year, int month, int day, int hour, int minute, int second) {
    DosStamp stamp;
    // Nothing is masked, so a month of 16 would spill into the year bits. 2024-03-15 packs as 44
    // << 9 | 3 << 5 | 15 = 0x586F.
    stamp.date = (uint16_t)(((year - 1980) << 9) | (month << 5) | day);
    stamp.time = (uint16_t)((hour << 11) | (minute << 5) | (second / 2));
    return stamp;
}

bool dosStampInRange(DosStamp stamp) {
    DosStampFields f = dosStampFields(stamp);
    // Five bits cannot hold a day above 31, so only zero is tested; the day is not matched to the
    // month, so 30 February passes.
    return f.month >= 1 && f.month <= 12 && f.day != 0 && f.hour <= 23 && f.minute <= 59 &&
           f.second <= 58;
}

struct tm dosStampTm(DosStamp stamp) {
    DosStampFields f = dosStampFields(stamp);
    struct tm parts {};
    parts.tm_year = f.year - 1900;
    parts.tm_mon = f.month - 1;
    parts.tm_mday = f.day;
    parts.tm_hour = f.hour;
    parts.tm_min = f.minute;
    parts.tm_sec = f.second;
    // A negative value leaves it to mktime to find out whether daylight saving time applies.
    parts.tm_isdst = -1;
    return parts;
}

namespace {

DosStamp stampFromTime(time_t when, bool utc, int* clamp) {
    struct tm local {};
    *clamp = DOS_STAMP_EXACT;
    // A failed conversion leaves no year to compare, so the sign of the time picks the end of the
    // range.
    if ((utc ? gmtime_r(&when, &local) : localtime_r(&when, &local)) == nullptr) {
        *clamp = when < 0 ? DOS_STAMP_TOO_EARLY : DOS_STAMP_TOO_LATE;
    } else if (local.tm_year + 1900 < 1980) {
        *clamp = DOS_STAMP_TOO_EARLY;
    } else if (local.tm_year + 1900 > 2107) {
        *clamp = DOS_STAMP_TOO_LATE;
    }
    if (*clamp == DOS_STAMP_TOO_EARLY) {
        return dosStampOf(1980, 1, 1, 0, 0, 0);
    }
    if (*clamp == DOS_STAMP_TOO_LATE) {
        return dosStampOf(2107, 12, 31, 23, 59, 58);
    }
    // A leap second (60) has no DOS form; it belongs to the minute's end.
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return dosStampOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, second);
}

}  // namespace

DosStamp dosStampFromTime(time_t when, int* clamp) {
    return stampFromTime(when, false, clamp);
}

DosStamp dosStampFromUtcTime(time_t when, int* clamp) {
    return stampFromTime(when, true, clamp);
}

time_t timeFromDosStamp(DosStamp stamp) {
    struct tm local = dosStampTm(stamp);
    // mktime normalises the struct in place, hence the local copy; it returns -1 for a time it
    // cannot represent.
    return mktime(&local);
}

std::string formatDosStamp(DosStamp stamp) {
    DosStampFields f = dosStampFields(stamp);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day,
                  f.hour, f.minute, f.second);
    return text;
}
