// Writing the checksum block behind an archive's end record: from the package's files when an
// installer is built, from the decoded files when an existing DOS image gets one (wrap).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/checksum_block.h"
#include "pack/format/archive_writer.h"

ChecksumEntry checksumEntryOf(const uint8_t* data, size_t size);

// Appends the block for these entries (one per file, in archive order) behind the end record
// that ends the archive, with zero bytes before it so that the footer ends on a paragraph
// boundary of the DOS image: there the MZ header area, and so the archive area, ends when the
// archive starts archiveStartInImage bytes into the image.
void appendChecksumBlock(std::vector<uint8_t>* archive, const std::vector<ChecksumEntry>& entries,
                         uint64_t archiveStartInImage);

std::vector<ChecksumEntry> checksumEntriesOf(const std::vector<PackFile>& files);

// The DOS image with a checksum block made from its files' decoded bytes, its header area and
// file-size words grown to hold it. False with the reason when the image cannot be read as a
// sound installer whose archive area is its MZ header area. An image that carries a block
// already is left as it is.
bool addChecksumBlockToImage(std::vector<uint8_t>* image, std::string* error);
