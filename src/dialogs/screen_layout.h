// Where the dialog screens are drawn and in which colours: the window every message section is
// written in, the directory field's default place, the rows of the scrolling file list, and the
// attributes of the frame and the text.
#pragma once

#include <stdint.h>

// One enumeration, so that screen and window coordinates can be added without conversions.
enum : int {
    // The dialog window in screen coordinates (50 columns, 15 rows).
    LAYOUT_WINDOW_LEFT = 16,
    LAYOUT_WINDOW_TOP = 6,
    LAYOUT_WINDOW_RIGHT = 65,
    LAYOUT_WINDOW_BOTTOM = 20,
    // The directory field in window coordinates, until a %d escape puts it elsewhere.
    LAYOUT_FIELD_X = 3,
    LAYOUT_FIELD_Y = 8,
    // The directory field's width in columns.
    LAYOUT_FIELD_WIDTH = 46,
    // The file list of the "installing" screen, in window rows: when a finished line leaves the
    // cursor on LAYOUT_LIST_SCROLL_ROW, the rows from LAYOUT_LIST_MOVED_ROW to the window's
    // bottom move up one, so rows 1 to 4 keep the start of the "installing" text.
    LAYOUT_LIST_SCROLL_ROW = 12,
    LAYOUT_LIST_MOVED_ROW = 6,
};

enum : uint8_t {
    ATTR_BACKDROP = 0x7E,
    ATTR_TITLE = 0x1F,
    ATTR_HELP = 0x17,
    ATTR_TEXT = 0x1E,
    ATTR_FIELD = 0x0F,
    ATTR_PLAIN = 0x07,
};
