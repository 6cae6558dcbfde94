// Helpers shared by the unit tests: reading the screen model back as text, and building a
// message text.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "driver/run_state.h"
#include "platform/host/screen_model.h"

// The characters of screen row `row` (from 1), columns `from` to `to`, as a string.
inline std::string screenRowText(int row, int from = 1, int to = 80) {
    std::string text;
    for (int x = from; x <= to; ++x) {
        text.push_back((char)screenModel.cells[row - 1][x - 1].ch);
    }
    return text;
}

// The characters of window row `row` of the dialog window (columns 16 to 65, rows 6 to 20).
inline std::string dialogRowText(int row) {
    return screenRowText(5 + row, 16, 65);
}

inline uint8_t screenAttrAt(int x, int y) {
    return screenModel.cells[y - 1][x - 1].attr;
}

// A section line of a message text: 0xFF, then the name (its NUL is added by messageLines).
inline std::string sectionLine(const char* name) {
    return std::string(1, '\xFF') + name;
}

// A message text made of these lines, each followed by its NUL.
inline std::string messageLines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text.push_back('\0');
    }
    return text;
}

// Makes `bytes` the message text of *state with messageSize `size` (all of the bytes when left
// out). The bytes are held in an allocation of exactly their length, so that the sanitizers see
// any read past its end; bytes beyond `size` let a test see reads past messageSize without them.
inline void useMessageText(InstallState* state, const std::string& bytes,
                           size_t size = std::string::npos) {
    static std::unique_ptr<uint8_t[]> held;
    held.reset(new uint8_t[bytes.size()]);
    memcpy(held.get(), bytes.data(), bytes.size());
    state->blocks[RUN_BLOCK_MESSAGE] = dosFarOfNear(held.get(), (uint16_t)bytes.size());
    state->header.messageSize = (uint16_t)(size == std::string::npos ? bytes.size() : size);
}

// Shows a section of the message text of *state with its values, as the dialog screens do.
inline int showRunSection(InstallState* state, const char* name) {
    return showSection(&state->blocks[RUN_BLOCK_MESSAGE], state->header.messageSize, name,
                       &state->shown, &state->field);
}
