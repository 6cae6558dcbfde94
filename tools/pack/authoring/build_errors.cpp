// Collected build errors, and the lines they are reported in.
#include "pack/authoring/build_errors.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "pack/host_io/pack_io.h"

namespace {

// FILE:LINE:COLUMN, the place of an editor's jump list: ends in two numbers.
bool hasLineAndColumn(const std::string& where);

// Where an error is, for telling errors in their order in the file: the file, line and column
// (0, 0 without a place).
struct Position {
    std::string file;
    unsigned long line = 0, column = 0;
};

Position positionOf(const std::string& where) {
    if (!hasLineAndColumn(where)) {
        return Position{where, 0, 0};
    }
    size_t last = where.rfind(':');
    size_t before = where.rfind(':', last - 1);
    return Position{where.substr(0, before), std::stoul(where.substr(before + 1, last - before - 1)),
                    std::stoul(where.substr(last + 1))};
}

bool hasLineAndColumn(const std::string& where) {
    size_t last = where.rfind(':');
    if (last == std::string::npos || last + 1 == where.size()) {
        return false;
    }
    size_t before = where.rfind(':', last - 1);
    if (before == std::string::npos || before + 1 == last || last == 0) {
        return false;
    }
    auto digits = [&](size_t from, size_t to) {
        return std::all_of(where.begin() + (std::ptrdiff_t)from, where.begin() + (std::ptrdiff_t)to,
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(before + 1, last) && digits(last + 1, where.size());
}

}  // namespace

void noteError(BuildErrors* errors, const std::string& where, const std::string& text,
               int status) {
    errors->list.push_back(BuildError{where, text, status});
}

std::string formatError(const BuildError& error) {
    if (hasLineAndColumn(error.where)) {
        return error.where + ": error: " + error.text;
    }
    return "dosinst-pack: " + (error.where.empty() ? error.text : error.where + ": " + error.text);
}

void stopOnErrors(const BuildErrors& errors) {
    if (errors.list.empty()) {
        return;
    }
    // In the order of the files' lines, as an editor walks them; errors without a place first,
    // as they were noted.
    std::vector<BuildError> sorted = errors.list;
    std::stable_sort(sorted.begin(), sorted.end(), [](const BuildError& a, const BuildError& b) {
        Position pa = positionOf(a.where), pb = positionOf(b.where);
        bool placedA = pa.line != 0, placedB = pb.line != 0;
        if (placedA != placedB || !placedA) {
            return !placedA && placedB;
        }
        return std::tie(pa.file, pa.line, pa.column) < std::tie(pb.file, pb.line, pb.column);
    });
    int status = PACK_EXIT_USAGE;
    for (const BuildError& error : sorted) {
        std::fprintf(stderr, "%s\n", shownText(formatError(error)).c_str());
        status = std::max(status, error.status);
    }
    throw PackError(status, "");
}
