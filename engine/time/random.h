// Internal side of the random generator (MT19937 with the 1998 seeding).
#pragma once

#include <cstdint>

namespace tesra::time {

constexpr int kRandomStateWords = 624;

// Generates the next block of 624 tempered outputs and resets the read index.
void GenerateRandomBlock();
int RandomReadIndex();
// A checksum of everything the next outputs depend on: the state words and
// the read index. Equal checksums at the same frame of two runs mean the
// generator went the same way.
uint32_t RandomStateChecksum();

}  // namespace tesra::time
