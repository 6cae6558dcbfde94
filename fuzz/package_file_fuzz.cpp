// Any text as a package file: the nesting bound must never read outside the text, and a text
// within the bound must parse or be refused without the parser crashing or overflowing its stack.
#include <stdint.h>
#include <string_view>
#include <toml++/toml.h>

#include "pack/authoring/toml_nesting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TomlPlace place;
    if (!tomlNestingWithin((const char*)data, size, TOML_NESTING_LIMIT, &place)) {
        return 0;
    }
    try {
        (void)toml::parse(std::string_view((const char*)data, size));
    } catch (const toml::parse_error&) {
        // Refused, as the package file reader refuses it.
    }
    return 0;
}
