// The DOS load module that follows the archive in a DOS-format INSTALL.EXE, with its entry point,
// stack, memory needs and relocations. This is the one place to exchange it for the installer's
// real DOS build.
#pragma once

#include <cstdint>
#include <vector>

struct DosRelocation {
    uint16_t offset;    // within the segment
    uint16_t segment;   // paragraphs from the start of the load module
};

struct DosStub {
    std::vector<uint8_t> loadModule;          // the bytes DOS loads
    std::vector<DosRelocation> relocations;   // segment words DOS fixes up in the load module
    uint16_t initialIp = 0, initialCs = 0;    // CS relative to the load module
    uint16_t initialSp = 0, initialSs = 0;    // SS relative to the load module
    uint16_t minAlloc = 0, maxAlloc = 0;      // paragraphs needed and wanted beyond the module
};

// The load module of the DOS-format installers: the installer's DOS build where it was built
// (see dos_load_module.h), otherwise the stand-in program.
const DosStub& dosStub();
// The stand-in program: prints that this installer needs its host program and ends with
// status 1.
const DosStub& standInDosStub();
