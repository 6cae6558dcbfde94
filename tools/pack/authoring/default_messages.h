// The plain English message text that `dosinst-pack build` uses without --messages.
#pragma once

#include <string>

// In the message source syntax: every section the installer shows, the update screens ("rev",
// "norev") only for an update package; "config" offers the configuration program only to a
// package with CONFIG.EXE and is a closing screen otherwise.
std::string defaultMessageSource(bool update = true, bool configProgram = true);
