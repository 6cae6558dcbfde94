// The plain English message text that `dosinst-pack build` uses without --messages.
#pragma once

// In the message source syntax; covers every section the installer shows.
const char* defaultMessageSource();
