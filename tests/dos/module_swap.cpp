// Puts another DOS load module into a DOS-format installer: keeps its MZ header area (the
// relocation table and the archive) and writes the module behind it, with the header words that
// the module's description gives (see src/platform/dos/crt0.S). The DOSBox tests use it to run
// the archives that dosinst-pack builds with the test build of the installer.
//
//   dosinst-module-swap INSTALL.EXE MODULE.BIN OUTPUT.EXE
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

bool readAll(const char* path, std::vector<uint8_t>* bytes) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t buffer[65536];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes->insert(bytes->end(), buffer, buffer + count);
    }
    fclose(file);
    return true;
}

uint16_t le16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}

void putLe16(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s INSTALL.EXE MODULE.BIN OUTPUT.EXE\n", argv[0]);
        return 64;
    }
    std::vector<uint8_t> image;
    std::vector<uint8_t> module;
    if (!readAll(argv[1], &image) || image.size() < 28 || image[0] != 'M' || image[1] != 'Z') {
        fprintf(stderr, "%s: %s is not a DOS executable\n", argv[0], argv[1]);
        return 1;
    }
    if (!readAll(argv[2], &module) || module.size() < 12 || memcmp(&module[2], "DILM", 4) != 0) {
        fprintf(stderr, "%s: %s is not a load module of the DOS build\n", argv[0], argv[2]);
        return 1;
    }
    size_t headerBytes = (size_t)le16(&image[8]) * 16;
    if (headerBytes > image.size() || le16(&image[6]) != 0) {
        fprintf(stderr, "%s: %s has a header area past its end or relocations\n", argv[0],
                argv[1]);
        return 1;
    }
    std::vector<uint8_t> out(image.begin(), image.begin() + (long)headerBytes);
    out.insert(out.end(), module.begin(), module.end());
    size_t total = out.size();
    putLe16(&out[2], (uint32_t)(total % 512));
    putLe16(&out[4], (uint32_t)((total + 511) / 512));
    putLe16(&out[10], le16(&module[10]));   // paragraphs needed beyond the module
    putLe16(&out[12], 0xFFFF);              // and all that DOS can give
    putLe16(&out[14], le16(&module[6]));    // SS, relative to the load segment
    putLe16(&out[16], le16(&module[8]));    // SP
    putLe16(&out[20], 0);                   // IP and CS: the module's first byte
    putLe16(&out[22], 0);
    FILE* file = fopen(argv[3], "wb");
    if (file == nullptr || fwrite(out.data(), 1, out.size(), file) != out.size() ||
        fclose(file) != 0) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
