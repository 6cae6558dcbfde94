// Waiting for Enter or Esc.
#include "driver/wait_keys.h"

#include "platform/console.h"

int waitEnterOrEsc() {
    for (;;) {
        int key = conGetKey();
        if (key == CON_KEY_ENTER || key == CON_KEY_ESC) {
            return key;
        }
    }
}
