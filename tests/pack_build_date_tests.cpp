// dosinst-pack build's file dates: with a date of the author's (date = "...", --date) or with
// SOURCE_DATE_EPOCH, two builds from copies with other modification times, in other time zones,
// give the same installer byte for byte; a date that is no DOS date is an error at its place.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "case_names.h"
#include "pack_run.h"

namespace fs = std::filesystem;

namespace {

// 2001-02-03 04:05:06 UTC and a day later: two checkouts' modification times.
const time_t FIRST_CHECKOUT = 981173106;
const time_t SECOND_CHECKOUT = FIRST_CHECKOUT + 86400;

struct DateCase {
    const char* name;
    std::string packageLine;             // added to the package file
    std::vector<std::string> options;    // added to the command line
    std::vector<std::string> env;        // added to the environment
    std::string listed;                  // the date and time `list` shows for every file
};

class BuildDate : public PackTest, public ::testing::WithParamInterface<DateCase> {
protected:
    // A checkout of the package into its own folder, every file with the given time.
    void checkout(const std::string& folder, const std::string& packageLine, time_t when) {
        const std::pair<const char*, std::string> files[] = {
            {"GAME.EXE", "game program"},
            {"README.TXT", std::string(3000, 'r')},
            {"package.toml", "default-dir = 'C:\\GAME'\nfiles = [\"GAME.EXE\", \"README.TXT\"]\n" +
                                 packageLine},
        };
        for (const auto& [name, content] : files) {
            fs::path path = file(folder + "/" + name, content);
            struct timespec times[2] = {{when, 0}, {when, 0}};
            utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }

    ToolRun build(const std::string& folder, const DateCase& c, const std::string& zone) {
        std::vector<std::string> args{"build", "-q", "-f", folder + "/package.toml", "-o",
                                      folder + ".EXE"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::vector<std::string> env{"TZ=" + zone};
        env.insert(env.end(), c.env.begin(), c.env.end());
        return pack(args, {env});
    }
};

TEST_P(BuildDate, TwoCheckoutsInTwoTimeZonesBuildTheSameBytes) {
    const DateCase& c = GetParam();
    checkout("one", c.packageLine, FIRST_CHECKOUT);
    checkout("two", c.packageLine, SECOND_CHECKOUT);
    ToolRun first = build("one", c, "UTC");
    ASSERT_EQ(first.status, 0) << first.err;
    ToolRun second = build("two", c, "JST-9");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(readHostFile(dir / "one.EXE"), readHostFile(dir / "two.EXE"));

    ToolRun list = runPack(dir.string(), {"list", "--json", "one.EXE"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::string date = c.listed.substr(0, 10), time = c.listed.substr(11);
    std::string shown = "\"date\": \"" + date + "\", \"time\": \"" + time + "\"";
    size_t first_at = list.out.find(shown);
    ASSERT_NE(first_at, std::string::npos) << shown << "\n" << list.out;
    EXPECT_NE(list.out.find(shown, first_at + 1), std::string::npos) << "both files\n" << list.out;
}

const DateCase DATE_CASES[] = {
    {"a date in the package file", "date = \"1994-05-14 09:00:00\"\n", {}, {}, "1994-05-14 09:00:00"},
    {"a date on the command line over the package file's", "date = \"1994-05-14 09:00:00\"\n",
     {"--date", "1999-12-31 23:59:59"}, {}, "1999-12-31 23:59:58"},
    {"a date without seconds", "", {"--date", "2000-01-01 12:30"}, {}, "2000-01-01 12:30:00"},
    // The checkouts are newer than the epoch, so every file gets it, read in UTC.
    {"SOURCE_DATE_EPOCH", "", {}, {"SOURCE_DATE_EPOCH=946684800"}, "2000-01-01 00:00:00"},
    {"SOURCE_DATE_EPOCH under an author's date", "date = \"1994-05-14 09:00:00\"\n", {},
     {"SOURCE_DATE_EPOCH=946684800"}, "1994-05-14 09:00:00"},
};
INSTANTIATE_TEST_SUITE_P(Cases, BuildDate, ::testing::ValuesIn(DATE_CASES),
                         caseTestName<DateCase>);

// Without either, a file older than SOURCE_DATE_EPOCH keeps its own time (in UTC).
TEST_F(BuildDate, SourceDateEpochOnlyClampsNewerFiles) {
    checkout("old", "", FIRST_CHECKOUT);
    DateCase c{"", "", {}, {"SOURCE_DATE_EPOCH=2000000000"}, ""};
    ASSERT_EQ(build("old", c, "JST-9").status, 0);
    ToolRun list = runPack(dir.string(), {"list", "--json", "old.EXE"});
    EXPECT_NE(list.out.find("\"date\": \"2001-02-03\", \"time\": \"04:05:06\""), std::string::npos)
        << list.out;
}

TEST_F(BuildDate, ADateThatIsNoDosDateIsAnErrorAtItsPlace) {
    struct Fault {
        std::string packageLine;
        std::vector<std::string> options, env;
        std::string error;
    };
    const Fault faults[] = {
        {"date = \"1979-12-31 23:59:59\"\n", {}, {},
         "bad/package.toml:3:8: error: the date \"1979-12-31 23:59:59\" is outside the years "
         "1980 to 2107 that DOS dates hold\n"},
        {"date = \"2001-02-30 10:00:00\"\n", {}, {},
         "bad/package.toml:3:8: error: the date \"2001-02-30 10:00:00\" names no such day or "
         "time\n"},
        {"", {"--date", "14.05.1994"}, {},
         "dosinst-pack: --date: the date \"14.05.1994\" is not YYYY-MM-DD HH:MM:SS\n"},
        {"", {}, {"SOURCE_DATE_EPOCH=yesterday"},
         "dosinst-pack: SOURCE_DATE_EPOCH \"yesterday\" is not a whole number of seconds since "
         "1970-01-01 00:00:00 UTC\n"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.error);
        checkout("bad", f.packageLine, FIRST_CHECKOUT);
        ToolRun run = build("bad", DateCase{"", "", f.options, f.env, ""}, "UTC");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, f.error);
        EXPECT_FALSE(fs::exists(dir / "bad.EXE"));
    }
}

}  // namespace
