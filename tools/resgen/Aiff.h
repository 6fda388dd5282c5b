#pragma once
// Writes 16-bit PCM AIFF files and synthesizes the program's two sounds.
#include <cstdint>
#include <string>
#include <vector>

namespace resgen {

// Mono samples in [-1, 1], clipped and rounded to 16 bits.
bool writeAiff(const std::string& path, const std::vector<double>& samples, int sampleRate);

std::vector<double> synthesizeSubmarine(int sampleRate);
std::vector<double> synthesizeBasso(int sampleRate);

}  // namespace resgen
