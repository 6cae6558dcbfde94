// FAT images for the DOS machines: the file system by mkfs.fat, the files by mtools, the
// partition table of a hard disk written here.
#include "disk_images.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "dos_machines.h"
#include "host_files.h"

namespace {

// Builds floppy and hard disk images from host folders, and reads such images back, by running
// outside programs; failures come back as text, success as an empty string. Both makers format a
// new file and pass it to fill, which copies the tree, marks read-only files and may add a filler.
// A hard disk's partition is made as a file of its own and then placed behind a one-sector
// partition table. The geometry below sizes the disk, goes into the table and must agree with what
// mkfs.fat is told.
const uint32_t SECTOR = 512;
const uint32_t HEADS = 16;
const uint32_t SECTORS_PER_TRACK = 63;
const uint32_t FIRST_SECTOR = 63;
const uint32_t FAT16_MIN_SECTORS = 16 * 2048;   // smaller partitions get FAT12
const uint8_t PARTITION_FAT12 = 0x01;
const uint8_t PARTITION_FAT16_SMALL = 0x04;

void putWord32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + (size_t)i] = (uint8_t)(value >> (8 * i));
    }
}

// The cylinder, head and sector bytes of a partition entry for a sector number.
void putChs(std::vector<uint8_t>& bytes, size_t at, uint32_t sector) {
    // The cylinder has ten bits: the low eight fill the third byte, the upper two sit above the
    // sector in the second. Cylinder 300 (0x12C) gives 0x40 there and 0x2C in the third. Sectors
    // count from 1, so sector 63 is cylinder 0, head 1, sector 1.
    uint32_t cylinder = sector / (HEADS * SECTORS_PER_TRACK);
    uint32_t head = (sector / SECTORS_PER_TRACK) % HEADS;
    uint32_t inTrack = sector % SECTORS_PER_TRACK + 1;
    bytes[at] = (uint8_t)head;
    bytes[at + 1] = (uint8_t)(((cylinder >> 2) & 0xC0) | inTrack);
    bytes[at + 2] = (uint8_t)cylinder;
}

std::string run(const std::vector<std::string>& argv, const std::string& log) {
    if (runProgram(argv, log) != 0) {
        return argv[0] + " failed: " + readHostFile(log);
    }
    return "";
}

// The free bytes mdir reports ("1 337 344 bytes free": groups of digits split by blanks).
uint64_t freeBytes(const std::string& image, const std::string& log) {
    if (runProgram({"mdir", "-i", image, "::"}, log) != 0) {
        return 0;
    }
    std::string text = readHostFile(log);
    size_t end = text.find(" bytes free");
    if (end == std::string::npos) {
        return 0;
    }
    size_t start = text.rfind('\n', end);
    uint64_t value = 0;
    // Starting at the line's own beginning keeps digits of earlier lines out; the newline and the
    // blanks between groups are skipped.
    for (size_t i = start == std::string::npos ? 0 : start; i < end; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (uint64_t)(text[i] - '0');
        }
    }
    return value;
}

// Copies the folder's tree onto a FAT image, then the filler.
std::string fill(const std::string& image, const std::string& folder, uint32_t leaveFree) {
    std::string log = image + ".log";
    std::vector<std::string> argv = {"mcopy", "-s", "-m", "-i", image};
    bool any = false;
    for (const std::string& name : listHostDir(folder)) {
        argv.push_back(folder + "/" + name);
        any = true;
    }
    argv.push_back("::");
    if (any) {
        std::string failure = run(argv, log);
        if (!failure.empty()) {
            return failure;
        }
    }
    // A file without write permission is read-only on the FAT drive, as DOS knows it.
    for (const std::string& path : hostTree(folder)) {
        struct stat info {};
        if (path.back() != '/' && stat((folder + "/" + path).c_str(), &info) == 0 &&
            (info.st_mode & 0222) == 0) {
            std::string failure = run({"mattrib", "-i", image, "+r", "::" + path}, log);
            if (!failure.empty()) {
                return failure;
            }
        }
    }
    if (leaveFree == 0) {
        return "";
    }
    uint64_t available = freeBytes(image, log);
    // A failed mdir counts as 0 bytes and ends here too; past this test the subtraction below
    // stays above zero.
    if (available <= leaveFree) {
        return image + " has only " + std::to_string(available) + " bytes free";
    }
    std::string filler = image + ".FILLER.BIN";
    // With 1,337,344 bytes free and leaveFree 1,000,000 the filler has 337,344 bytes. FAT gives
    // out whole clusters, so slightly less than leaveFree can remain.
    writeHostBytes(filler, std::vector<uint8_t>(available - leaveFree, 0));
    return run({"mcopy", "-i", image, filler, "::FILLER.BIN"}, log);
}

}  // namespace

int hardDiskCylinders(int megabytes) {
    // Rounds down to whole cylinders of 516,096 bytes: 10 MB give 20. The product needs 64 bits,
    // as 2,048 MB overflow an int.
    return (int)((uint64_t)megabytes * 1024 * 1024 / (HEADS * SECTORS_PER_TRACK * SECTOR));
}

std::string makeFloppyImage(const std::string& image, int kilobytes, const std::string& folder,
                            uint32_t leaveFree) {
    std::error_code ignored;   // mkfs.fat -C refuses an existing file, and says so
    std::filesystem::remove(image, ignored);
    std::string failure = run({"mkfs.fat", "-C", image, std::to_string(kilobytes)}, image + ".log");
    return failure.empty() ? fill(image, folder, leaveFree) : failure;
}

std::string makeHardDiskImage(const std::string& image, int megabytes, const std::string& folder,
                              uint32_t leaveFree) {
    uint32_t total = (uint32_t)hardDiskCylinders(megabytes) * HEADS * SECTORS_PER_TRACK;
    uint32_t count = total - FIRST_SECTOR;
    // 16 MB make 32 cylinders and 32,193 partition sectors, so FAT12; 17 MB make 34 and 34,209, so
    // FAT16. The type byte in the table follows the same choice.
    bool fat16 = count >= FAT16_MIN_SECTORS;
    std::string partition = image + ".partition";
    std::error_code ignored;   // as above
    std::filesystem::remove(partition, ignored);
    // The size is in 1 KB blocks, so halving the count, which is always odd, leaves the
    // partition's last sector outside the file system. The hidden sectors (-h) and the geometry
    // (-g) must match the table written below.
    std::string failure =
        run({"mkfs.fat", "-C", "-F", fat16 ? "16" : "12", "-h", std::to_string(FIRST_SECTOR), "-g",
             "16/63", partition, std::to_string(count / 2)},
            image + ".log");
    if (failure.empty()) {
        failure = fill(partition, folder, leaveFree);
    }
    if (!failure.empty()) {
        return failure;
    }
    // The partition table alone is written here; the partition is copied in behind it and the
    // file is sized to the whole disk, its unused sectors left as holes.
    std::vector<uint8_t> table(SECTOR, 0);
    // The first of four 16-byte entries; its start and end are given both as CHS and as sector
    // numbers.
    size_t entry = 446;
    table[entry] = 0x80;
    putChs(table, entry + 1, FIRST_SECTOR);
    table[entry + 4] = fat16 ? PARTITION_FAT16_SMALL : PARTITION_FAT12;
    putChs(table, entry + 5, total - 1);
    putWord32(table, entry + 8, FIRST_SECTOR);
    putWord32(table, entry + 12, count);
    table[510] = 0x55;
    table[511] = 0xAA;
    uint64_t partitionBytes = (uint64_t)count / 2 * 1024;
    std::error_code error;
    if (std::filesystem::file_size(partition, error) != partitionBytes || error) {
        return "mkfs.fat made no partition of " + std::to_string(partitionBytes) + " bytes";
    }
    {
        // The block closes both streams before the image is resized by name.
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        std::ifstream in(partition, std::ios::binary);
        out.write(reinterpret_cast<const char*>(table.data()), (std::streamsize)table.size());
        out.seekp((std::streamoff)FIRST_SECTOR * SECTOR);
        out << in.rdbuf();
        if (!out.flush()) {
            return "cannot write " + image;
        }
    }
    // For 10 MB the copied partition ends at byte 10,321,408 and the disk at 10,321,920; the odd
    // sector makes the difference.
    std::filesystem::resize_file(image, (uint64_t)total * SECTOR, error);
    std::filesystem::remove(partition, ignored);
    return error ? "cannot size " + image + ": " + error.message() : "";
}

std::string readImageInto(const std::string& image, uint32_t offset, const std::string& folder) {
    std::string source = offset == 0 ? image : image + "@@" + std::to_string(offset);
    std::string log = image + ".read.log";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error) {
        return "cannot empty " + folder + ": " + error.message();
    }
    if (runProgram({"mdir", "-b", "-i", source, "::"}, log) != 0) {
        return "mdir cannot read " + source + ": " + readHostFile(log);
    }
    // With no files to list, "::*" would match nothing and mcopy would fail; the emptied folder is
    // already the result.
    if (readHostFile(log).empty()) {
        return "";
    }
    return run({"mcopy", "-s", "-m", "-n", "-i", source, "::*", folder + "/"}, log);
}
