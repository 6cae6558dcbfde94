// Waiting for the keys a dialog screen answers to.
#pragma once

// Reads key codes until Enter (13) or Esc (27) arrives, and returns it; every other code, the 0
// of an extended key and its scan code included, is dropped without a sound.
int waitEnterOrEsc();
