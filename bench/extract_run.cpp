// Whole-process driver for the extraction benchmark: builds file entries (stored or LZW chunks)
// from an input file, and runs extractFiles over them into a directory, with the test device in
// place of the terminal, so that the script can time and measure it against its peers.
//
//   extract_run pack stored|compressed INPUT ENTRIES    write the entries of INPUT's bytes,
//                                                       and the checksum block behind them
//   extract_run extract DRIVE ENTRIES TARGET [unchecked]
//                                                       extract C:\ENTRIES into C:\TARGET,
//                                                       with DRIVE as drive C:, checking every
//                                                       file against the block unless told
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/checksum_block.h"
#include "archive/file_record.h"
#include "archive/handle_source.h"
#include "archive/lzw.h"
#include "dialogs/screen_layout.h"
#include "driver/file_extraction.h"
#include "driver/run_state.h"
#include "pack/format/checksum_writer.h"
#include "pack/format/lzw_encoder.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/host/host_dos.h"

namespace {

// The input is split into files of at most this size, as a package of several files would be.
constexpr size_t PART_SIZE = 16u << 20;

int pack(bool compressed, const char* inputPath, const char* entriesPath) {
    std::ifstream in(inputPath, std::ios::binary);
    if (!in) {
        fprintf(stderr, "extract_run: cannot read %s\n", inputPath);
        return 2;
    }
    std::vector<uint8_t> input(std::istreambuf_iterator<char>(in), {});
    std::vector<uint8_t> bytes;
    std::vector<ChecksumEntry> sums;
    uint8_t raw[FILE_RECORD_SIZE];
    size_t part = 0;
    for (size_t at = 0; at < input.size(); at += PART_SIZE, ++part) {
        size_t size = std::min(PART_SIZE, input.size() - at);
        FileRecord record{};
        record.size = (uint32_t)size;
        snprintf(record.name, sizeof record.name, "PART%04u.DAT", (unsigned)(part % 10000));
        record.compressed = compressed ? 1 : 0;
        record.fileTime = 0x645C;
        record.fileDate = 0x5A21;
        writeFileRecord(&record, raw);
        bytes.insert(bytes.end(), raw, raw + FILE_RECORD_SIZE);
        sums.push_back(checksumEntryOf(input.data() + at, size));
        if (!compressed) {
            bytes.insert(bytes.end(), input.begin() + (long)at, input.begin() + (long)(at + size));
            continue;
        }
        for (size_t chunk = 0; chunk < size; chunk += LZW_CHUNK_SIZE) {
            size_t length = std::min(size - chunk, (size_t)LZW_CHUNK_SIZE);
            std::vector<uint8_t> stream = encodeLzw(input.data() + at + chunk, length);
            bytes.insert(bytes.end(), stream.begin(), stream.end());
        }
    }
    bytes.insert(bytes.end(), FILE_RECORD_SIZE, 0);
    appendChecksumBlock(&bytes, sums, 0);
    std::ofstream out(entriesPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return out.good() ? 0 : 2;
}

int extract(const char* drive, const char* entries, const char* target, bool checked) {
    hostDosReset(drive);
    int16_t handle = dosOpenRead(entries);
    if (handle <= 0 || dosChangeDir(target) < 0) {
        fprintf(stderr, "extract_run: cannot open C:\\%s or enter C:\\%s\n", entries, target);
        return 2;
    }
    conInit();
    conWindow(LAYOUT_WINDOW_LEFT, LAYOUT_WINDOW_TOP, LAYOUT_WINDOW_RIGHT, LAYOUT_WINDOW_BOTTOM);
    HandleSource file;
    openHandleSource(&file, handle, 0);
    // The entries stand at offset 0 and the block ends with the file, as a host installer's
    // would with the header area.
    ChecksumBlock checksums;
    int32_t length = dosFileLength(handle);
    findChecksumBlock(&file.source, 0, length < 0 ? 0 : (uint32_t)length, transferBuffer,
                      TRANSFER_BUFFER_SIZE, &checksums);
    if (!checked) {
        checksums.state = CHECKSUMS_ABSENT;
    }
    ArchiveCursor cursor;
    startArchiveCursor(&cursor, &file.source, 0);
    RunFailure failure{};
    bool completed = extractFiles(&cursor, &failure, &checksums);
    (void)dosClose(handle);
    if (!completed) {
        fprintf(stderr, "extract_run: %s\n", failure.text[0] != 0 ? failure.text : "aborted");
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "pack") == 0) {
        return pack(strcmp(argv[2], "compressed") == 0, argv[3], argv[4]);
    }
    if ((argc == 5 || argc == 6) && strcmp(argv[1], "extract") == 0) {
        return extract(argv[2], argv[3], argv[4], argc == 5 || strcmp(argv[5], "unchecked") != 0);
    }
    fprintf(stderr,
            "usage: extract_run pack stored|compressed INPUT ENTRIES\n"
            "       extract_run extract DRIVE ENTRIES TARGET [unchecked]\n");
    return 1;
}
