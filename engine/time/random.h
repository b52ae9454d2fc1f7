// Internal side of the random generator (MT19937 with the 1998 seeding).
#pragma once

#include <cstdint>

namespace tesra::time {

constexpr int kRandomStateWords = 624;

// Generates the next block of 624 tempered outputs and resets the read index.
void GenerateRandomBlock();
int RandomReadIndex();

}  // namespace tesra::time
