// Reading the build's date and giving each file its stamp.
#include "pack/authoring/build_date.h"

#include <cstdio>

// Turns the build's date settings into one BuildDate and derives each file's DOS stamp from it.
// parseBuildDate sets a fixed stamp and sourceDateEpoch an upper bound; buildStamp then chooses,
// with the fixed stamp first. Both parsers leave *date untouched when they fail.
bool parseBuildDate(const std::string& text, BuildDate* date, std::string* why) {
    int year, month, day, hour, minute, second = 0, used = 0;
    // The first %n records the length without seconds and the second replaces it once seconds are
    // read. "2001-02-03 04:05:" leaves used at 16 of 17 characters and is refused.
    int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n:%2d%n", &year, &month, &day,
                             &hour, &minute, &used, &second, &used);
    if (fields < 5 || (size_t)used != text.size()) {
        *why = "the date \"" + text + "\" is not YYYY-MM-DD HH:MM:SS";
        return false;
    }
    if (year < 1980 || year > 2107) {
        *why = "the date \"" + text + "\" is outside the years 1980 to 2107 that DOS dates hold";
        return false;
    }
    // Round the day through the calendar: 2001-02-30 comes back as March.
    struct tm fieldsTm {};
    fieldsTm.tm_year = year - 1900;
    fieldsTm.tm_mon = month - 1;
    fieldsTm.tm_mday = day;
    fieldsTm.tm_hour = hour;
    fieldsTm.tm_min = minute;
    fieldsTm.tm_sec = second;
    // timegm normalizes its argument, so it works on a copy: 30 February 2001 becomes 2 March, and
    // the changed day gives it away.
    struct tm normal = fieldsTm;
    time_t when = timegm(&normal);
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59 ||
        hour < 0 || minute < 0 || second < 0 || when == (time_t)-1 ||
        normal.tm_mday != day || normal.tm_mon != month - 1) {
        *why = "the date \"" + text + "\" names no such day or time";
        return false;
    }
    date->fixed = true;
    date->stamp = dosStampOf(year, month, day, hour, minute, second);
    return true;
}

bool sourceDateEpoch(const std::string& value, BuildDate* date, std::string* why) {
    unsigned long long seconds = 0;
    // Eighteen digits fit a signed 64-bit time. Longer text may wrap in the unsigned sum, but
    // digits is already false then.
    bool digits = !value.empty() && value.size() <= 18;
    for (char c : value) {
        digits = digits && c >= '0' && c <= '9';
        seconds = seconds * 10 + (unsigned)(c - '0');
    }
    if (!digits) {
        *why = "SOURCE_DATE_EPOCH \"" + value + "\" is not a whole number of seconds since "
               "1970-01-01 00:00:00 UTC";
        return false;
    }
    date->clamped = true;
    date->epoch = (time_t)seconds;
    return true;
}

DosStamp buildStamp(const BuildDate& date, time_t modified, int* clamp) {
    if (date.fixed) {
        *clamp = DOS_STAMP_EXACT;
        return date.stamp;
    }
    if (date.clamped) {
        // The earlier of the two times is used, so files older than the epoch keep their own.
        return dosStampFromUtcTime(modified < date.epoch ? modified : date.epoch, clamp);
    }
    return dosStampFromTime(modified, clamp);
}
