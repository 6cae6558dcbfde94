// The one-line directory editor: insertion only, typed letters upper-cased, refusals beeped.
#pragma once

// Edits the NUL-terminated text in buffer in a field of maxLen cells at window column x, row y;
// typing a character of refused (NUL-terminated) sounds the refusal tone instead. Returns
// CON_KEY_ENTER or CON_KEY_ESC; either way the buffer holds the edited text, NUL-terminated.
int editLine(int x, int y, char* buffer, int maxLen, const char* refused);
