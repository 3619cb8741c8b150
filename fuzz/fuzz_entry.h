#pragma once

#include <cstddef>
#include <cstdint>

// One fuzz target: reads the bytes as a client file or statement would be
// read. Every failure it may show is an exception the program catches; a
// crash, a hang or a sanitizer report is the finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
