#pragma once
// Writes 16-bit PCM AIFF files and synthesizes the program's two sounds.
#include <cstdint>
#include <string>
#include <vector>

namespace resgen {

// Mono samples in [-1, 1], clipped and rounded to 16 bits.
bool WriteAiff(const std::string& path, const std::vector<double>& samples, int sampleRate);

std::vector<double> SynthesizeSubmarine(int sampleRate);
std::vector<double> SynthesizeBasso(int sampleRate);

} // namespace resgen
