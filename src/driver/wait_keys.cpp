// Waiting for Enter or Esc.
#include "driver/wait_keys.h"

#include "platform/console.h"

int waitEnterOrEsc() {
    for (;;) {
        int key = conGetKey();
        if (key == 13 || key == 27) {
            return key;
        }
    }
}
