// FAT disk images made from host folders and read back into them, with mtools and mkfs.fat: a
// 360 KB floppy for DOSBox, and partitioned hard disks (16 heads, 63 sectors a track, one
// primary FAT partition from sector 63) that FreeDOS gives drive letters from C: on.
#pragma once

#include <stdint.h>

#include <string>

const uint32_t HARD_DISK_PARTITION_OFFSET = 63 * 512;

int hardDiskCylinders(int megabytes);

// Each makes an image holding the folder's tree with its dates; with leaveFree, FILLER.BIN
// beside it takes all but that many bytes. "" on success, otherwise what failed.
std::string makeFloppyImage(const std::string& image, const std::string& folder,
                            uint32_t leaveFree);
std::string makeHardDiskImage(const std::string& image, int megabytes, const std::string& folder,
                              uint32_t leaveFree);

// Empties the folder and copies the image's whole tree into it, dates kept.
std::string readImageInto(const std::string& image, uint32_t offset, const std::string& folder);
