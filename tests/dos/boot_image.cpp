// Writes the unreal-mode test disk: a 1.44 MB floppy image whose first sectors are the boot block
// and whose next sectors hold the program, with the DOS version that the boot block reports in
// its byte at offset 507 and the program's sector count in its word at offset 508.
//
//   dosinst-boot-image BOOT_BLOCK PROGRAM DOS_VERSION IMAGE
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

const size_t SECTOR = 512;
const size_t BOOT_LIMIT = 4 * SECTOR;
const size_t IMAGE_SIZE = 1474560;
const size_t VERSION_OFFSET = 507;
const size_t COUNT_OFFSET = 508;
// The boot block loads the program below the 64 KB that start at its load address.
const size_t PROGRAM_LIMIT = 0x8000;

bool readAll(const char* path, std::vector<unsigned char>* bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: dosinst-boot-image BOOT_BLOCK PROGRAM DOS_VERSION IMAGE\n");
        return 2;
    }
    int version = atoi(argv[3]);
    if (version < 1 || version > 9) {
        fprintf(stderr, "dosinst-boot-image: DOS version %s is not 1 to 9\n", argv[3]);
        return 2;
    }
    const char* imagePath = argv[4];
    std::vector<unsigned char> boot;
    std::vector<unsigned char> program;
    if (!readAll(argv[1], &boot) || !readAll(argv[2], &program)) {
        fprintf(stderr, "dosinst-boot-image: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    if (boot.size() < SECTOR || boot.size() > BOOT_LIMIT || boot.size() % SECTOR != 0 ||
        boot[510] != 0x55 || boot[511] != 0xAA) {
        fprintf(stderr, "dosinst-boot-image: %s is not a boot block of 1 to 4 sectors\n", argv[1]);
        return 1;
    }
    if (program.empty() || program.size() > PROGRAM_LIMIT) {
        fprintf(stderr, "dosinst-boot-image: %s has %zu bytes (1 to %zu)\n", argv[2],
                program.size(), PROGRAM_LIMIT);
        return 1;
    }
    size_t sectors = (program.size() + SECTOR - 1) / SECTOR;
    boot[VERSION_OFFSET] = (unsigned char)version;
    boot[COUNT_OFFSET] = (unsigned char)(sectors & 0xFF);
    boot[COUNT_OFFSET + 1] = (unsigned char)(sectors >> 8);
    std::vector<unsigned char> image(IMAGE_SIZE, 0);
    std::copy(boot.begin(), boot.end(), image.begin());
    std::copy(program.begin(), program.end(), image.begin() + (std::ptrdiff_t)boot.size());
    std::ofstream out(imagePath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), (std::streamsize)image.size());
    if (!out.flush()) {
        fprintf(stderr, "dosinst-boot-image: cannot write %s\n", imagePath);
        return 1;
    }
    return 0;
}
