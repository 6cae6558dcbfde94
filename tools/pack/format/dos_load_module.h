// The installer's DOS build, embedded when dosinst-pack is built: the load module of the
// DOS-format installers that dosinst-pack writes. Where the DOS build was skipped its size is 0,
// and the stand-in program of dos_stub.cpp takes its place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/format/dos_stub.h"

extern const uint8_t DOS_LOAD_MODULE[];
extern const uint32_t DOS_LOAD_MODULE_SIZE;

// The stub for a load module of the DOS build: the entry at its first byte, the stack and the
// memory it needs from its description (src/platform/dos/crt0.S: "DILM" at offset 2, then the
// stack segment, the stack pointer and the paragraphs needed beyond the module), and all the
// memory DOS can give. False when the bytes carry no such description.
bool dosStubFromLoadModule(const uint8_t* bytes, size_t size, DosStub* stub);

// The conventional memory, in bytes, that the installation of a package with this message size,
// version count and number of files needs on DOS, run from a DOS image (MZ header first) whose
// load module is the DOS build; 0 when the image holds no DOS build (the stand-in program, or no
// MZ header). An update also holds a record of every file it stages, in a DOS block of its own.
uint32_t dosInstallMemory(const uint8_t* image, size_t size, uint16_t messageSize,
                          int16_t versionCount, size_t fileCount);
