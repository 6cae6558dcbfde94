// A bound on how deeply a TOML text nests, measured before the text is parsed: the parser
// descends once per part of a dotted key and per list or inline table, so a few hundred
// kilobytes of `a.a.a...` would otherwise overflow the stack.
#pragma once

#include <cstddef>

enum : int {
    // A package file nests three deep ([[accept]], files = [{ ... }]); this leaves room for any
    // sensible layout and keeps the parser far from the bottom of its stack.
    TOML_NESTING_LIMIT = 64,
};

struct TomlPlace {
    size_t line = 0;     // from 1
    size_t column = 0;   // from 1, in bytes
};

// Whether no key, table header, list or inline table in the text nests deeper than limit levels
// (each part of a dotted key, each open list and each open inline table is one). False with the
// place where the limit is passed. Strings and comments are skipped as TOML reads them; a text
// that does not parse is left for the parser to refuse.
[[nodiscard]] bool tomlNestingWithin(const char* text, size_t size, int limit, TomlPlace* place);
