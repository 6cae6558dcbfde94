// Text for the messages of the host programs: what is safe to write on a terminal, numbers with
// their thousands grouped, characters named by their code.
#pragma once

#include <cstdint>
#include <string>

// Text safe to show on a terminal: control bytes (C0, DEL, C1) and bytes that are not
// well-formed UTF-8 as \xNN, everything else as it is.
std::string shownText(const std::string& text);

// The number with a comma between groups of three digits: 1,048,560.
std::string withThousands(uint64_t value);

// A character for a message: "'*' (U+002A)", or only "U+0007" for a control character.
std::string describeCharacter(uint32_t codePoint);
