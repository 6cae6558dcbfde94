// The key script shared by the DOS test build and the host screen runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_script.h"

namespace {

// One row of the table. The codes are compared even when a script is refused, so they list what
// was stored before the bad token: "enter return" expects 13.
struct Case {
    const char* text;
    int16_t result;
    std::vector<int> codes;   // a typed-ahead code as its negative, 0 included as -256
};

// Runs the parser on two parallel buffers of exactly capacity entries and folds them into one
// signed list. The list is returned whatever the result code, so callers can check the partial
// output of a failed parse.
std::vector<int> parse(const char* text, int16_t* result, uint16_t capacity = 64) {
    std::vector<uint8_t> codes(capacity);
    std::vector<uint8_t> ahead(capacity);
    KeyScript script = {codes.data(), ahead.data(), capacity, 0, 0};
    *result = parseKeyScript(text, (uint16_t)std::string(text).size(), &script);
    std::vector<int> out;
    for (uint16_t i = 0; i < script.count; ++i) {
        int code = codes[i];
        // Zero has no negative, so a typed-ahead 0 becomes -256, which no negated byte can equal:
        // "+left" gives -256, -75.
        out.push_back(ahead[i] != 0 ? (code == 0 ? -256 : -code) : code);
    }
    return out;
}

TEST(KeyScript, TokensBecomeTheKeyCodesTheConsoleDelivers) {
    const Case cases[] = {
        {"", KEY_SCRIPT_OK, {}},
        {"enter esc backspace tab space", KEY_SCRIPT_OK, {13, 27, 8, 9, 32}},
        {"ENTER Esc", KEY_SCRIPT_OK, {13, 27}},
        {"home left right end del", KEY_SCRIPT_OK, {0, 71, 0, 75, 0, 77, 0, 79, 0, 83}},
        {"up down pgup pgdn ins", KEY_SCRIPT_OK, {0, 72, 0, 80, 0, 73, 0, 81, 0, 82}},
        {"0 3 255", KEY_SCRIPT_OK, {0, 3, 255}},
        {"'c:\\Games", KEY_SCRIPT_OK, {'c', ':', '\\', 'G', 'a', 'm', 'e', 's'}},
        {"# a comment\nenter # another\n\t esc\r\n", KEY_SCRIPT_OK, {13, 27}},
        {"+esc enter", KEY_SCRIPT_OK, {-27, 13}},
        {"+left +'ab", KEY_SCRIPT_OK, {-256, -75, -'a', -'b'}},
        {"256", KEY_SCRIPT_BAD_TOKEN, {}},
        {"2555", KEY_SCRIPT_BAD_TOKEN, {}},
        {"12a", KEY_SCRIPT_BAD_TOKEN, {}},
        {"enter return", KEY_SCRIPT_BAD_TOKEN, {13}},
        {"+", KEY_SCRIPT_BAD_TOKEN, {}},
    };
    for (const Case& c : cases) {
        int16_t result = 0;
        std::vector<int> codes = parse(c.text, &result);
        EXPECT_EQ(result, c.result) << "script: " << c.text;
        EXPECT_EQ(codes, c.codes) << "script: " << c.text;
    }
}

TEST(KeyScript, AScriptLongerThanTheBufferIsRefused) {
    int16_t result = 0;
    // Each enter takes one code and left takes two, 0 and 75, so the script needs four entries and
    // has three. The expected list ends in the 0, half of the left key's pair.
    std::vector<int> codes = parse("enter enter left", &result, 3);
    EXPECT_EQ(result, KEY_SCRIPT_TOO_LONG);
    EXPECT_EQ(codes, (std::vector<int>{13, 13, 0}));
}

}  // namespace
