// Placeholder until the POSIX services land.
#include <stdio.h>
#include <stdlib.h>

#include "platform/dos.h"
#include "platform/host/device.h"

// The file, directory and disk calls refuse with -1 and touch neither the host nor their
// arguments, while the text writers and dosExit do real work.
int16_t dosOpenRead(const char*) { return -1; }
int16_t dosOpenSelf(const char*) { return -1; }
int16_t dosRead(int16_t, void*, uint16_t) { return -1; }
int16_t dosWrite(int16_t, const void*, uint16_t) { return -1; }
int32_t dosSeek(int16_t, uint32_t) { return -1; }
int32_t dosTell(int16_t) { return -1; }
int32_t dosFileLength(int16_t) { return -1; }
int16_t dosClose(int16_t) { return -1; }
int16_t dosCreate(const char*, uint16_t) { return -1; }
int16_t dosSetFileTime(int16_t, uint16_t, uint16_t) { return -1; }
int16_t dosChangeDir(const char*) { return -1; }
int16_t dosMakeDir(const char*) { return -1; }
void dosSetDrive(int16_t) {}
// Stays 2 whatever dosSetDrive was given, since that call stores nothing.
int16_t dosGetDrive() { return 2; }
// The three figures stay unwritten, so a caller must check for -1 before reading them.
int16_t dosDiskFree(int16_t, uint16_t*, uint16_t*, uint16_t*) { return -1; }
int16_t dosExecInPlace(const char*, const char* const*) { return -1; }
// devRestore has to come first, because exit never returns.
void dosExit(int status) { devRestore(); exit(status); }
// Flushed at once, as stdout may be buffered; stderr is unbuffered by default and needs no flush.
void dosWriteStdout(const char* text) { fputs(text, stdout); fflush(stdout); }
void dosWriteStderr(const char* text) { fputs(text, stderr); }
