// The DOS-format installer image: an MZ executable whose header area covers the relocation table
// and the archive behind it, so that DOS never loads the archive, followed by the load module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/format/dos_stub.h"

enum : uint32_t {
    MZ_MAX_HEADER_PARAGRAPHS = 65535,   // the header-size word counts 16-byte paragraphs
};
enum : uint64_t {
    MZ_MAX_HEADER_BYTES = (uint64_t)MZ_MAX_HEADER_PARAGRAPHS * 16,   // what the header area holds
};

// The file size the MZ header's file-size words give (bytes in the last 512-byte page, then
// the number of pages), and the words for a file of size bytes (at most 65,535 pages).
uint64_t mzFileSize(const uint8_t* mz);
void writeMzFileSize(uint8_t* mz, uint64_t size);

// False with the reason when the header area would exceed 65,535 paragraphs (1,048,560 bytes).
bool buildDosImage(const std::vector<uint8_t>& archive, const DosStub& stub,
                   std::vector<uint8_t>* image, std::string* error);
