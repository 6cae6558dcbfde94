// Placeholder until the editor lands.
#include "dialogs/line_editor.h"

int editLine(int, int, char*, int) {
    return KEY_ESC;
}
