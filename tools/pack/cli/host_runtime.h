// The host installer program for build --host and wrap: the ELF image of the named runtime (by
// default the dosinst beside the running dosinst-pack), without anything appended to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> hostRuntimeImage(const std::string& runtimePath);
std::string hostRuntimePath(const std::string& runtimePath);
