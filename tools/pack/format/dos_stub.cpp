// A hand-assembled real-mode program of a few bytes. It addresses its message through CS, so it
// needs no relocation:
//
//   0000  0E          push cs
//   0001  1F          pop  ds
//   0002  BA 0E 00    mov  dx, 000Eh      ; the message below
//   0005  B4 09       mov  ah, 09h        ; write a $-terminated string
//   0007  CD 21       int  21h
//   0009  B8 01 4C    mov  ax, 4C01h      ; end the program with status 1
//   000C  CD 21       int  21h
//   000E  message, CR, LF, '$'
#include "pack/format/dos_stub.h"

#include "pack/format/dos_load_module.h"

namespace {

const char STUB_MESSAGE[] = "This installer needs its host program (made with: dosinst-pack wrap).";

DosStub makeStub() {
    DosStub stub;
    stub.loadModule = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    for (const char* c = STUB_MESSAGE; *c != 0; ++c) {
        stub.loadModule.push_back((uint8_t)*c);
    }
    stub.loadModule.push_back(0x0D);
    stub.loadModule.push_back(0x0A);
    stub.loadModule.push_back('$');
    // A stack of 256 bytes in the paragraphs right after the code.
    stub.initialSs = (uint16_t)((stub.loadModule.size() + 15) / 16);
    stub.initialSp = 0x100;
    stub.minAlloc = 0x10;
    stub.maxAlloc = 0x10;
    return stub;
}

}  // namespace

const DosStub& dosStub() {
    static const DosStub stub = [] {
        DosStub installer;
        if (dosStubFromLoadModule(DOS_LOAD_MODULE, DOS_LOAD_MODULE_SIZE, &installer)) {
            return installer;
        }
        return makeStub();
    }();
    return stub;
}

const DosStub& standInDosStub() {
    static const DosStub stub = makeStub();
    return stub;
}
