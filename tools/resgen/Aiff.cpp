/*
 * Builds AIFF files in memory and synthesizes two short mono sounds as double samples. Each synth
 * function fills a vector at the given rate, tapers its end with fade and returns it; writeAiff
 * packs the samples big-endian into COMM and SSND chunks inside a FORM chunk through put16, put32
 * and putExtended, then writes the whole file in one call.
 */
#include "Aiff.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace resgen {
namespace {

// High byte first, as every AIFF integer is stored.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
}

// The 80-bit IEEE extended number AIFF stores its sample rate in.
void putExtended(std::string& out, double value) {
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent, fraction in [0.5, 1)
    // The 80-bit format keeps its leading 1 bit explicitly, so the fraction's top bit lands in bit
    // 63; for 44100, frexp gives 0.6729 and 16.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    // The stored exponent is for a mantissa in [1, 2), one less than frexp's, plus the 16383 bias:
    // 44100 gives 16383 + 15 = 16398.
    put16(out, static_cast<std::uint16_t>(16383 + exponent - 1));
    put32(out, static_cast<std::uint32_t>(mantissa >> 32));
    put32(out, static_cast<std::uint32_t>(mantissa & 0xFFFFFFFFu));
}

// A short fade at both ends so the sound starts and stops without a click.
void fade(std::vector<double>& s, int sampleRate, double inSeconds, double outSeconds) {
    // Counts are in samples, truncated: 0.04 s at 44100 Hz is 1764; a zero count skips its loop,
    // and the size checks keep a short buffer from being overrun.
    const auto in = static_cast<size_t>(inSeconds * sampleRate);
    const auto out = static_cast<size_t>(outSeconds * sampleRate);
    for (size_t i = 0; i < in && i < s.size(); ++i) s[i] *= static_cast<double>(i) / static_cast<double>(in);
    // Counting i back from the last sample, its gain is i/out, so the final sample becomes exactly
    // 0 and the ramp nears full gain out samples from the end.
    for (size_t i = 0; i < out && i < s.size(); ++i)
        s[s.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

}  // namespace

bool writeAiff(const std::string& path, const std::vector<double>& samples, int sampleRate) {
    std::string comm;
    // One channel, the frame count, 16 bits a sample, then the rate: 2 + 4 + 2 + 10 = 18 bytes, an
    // even size, so the chunk needs no pad byte.
    put16(comm, 1);
    put32(comm, static_cast<std::uint32_t>(samples.size()));
    put16(comm, 16);
    putExtended(comm, sampleRate);

    std::string ssnd;
    put32(ssnd, 0);  // offset
    put32(ssnd, 0);  // block size
    for (double v : samples) {
        const double clipped = std::clamp(v, -1.0, 1.0);
        // Clamping before rounding keeps the result in [-32767, 32767]; the unsigned cast keeps
        // the two's-complement bits.
        const auto q = static_cast<std::int16_t>(std::lround(clipped * 32767.0));
        put16(ssnd, static_cast<std::uint16_t>(q));
    }

    std::string body = "AIFF";
    body += "COMM";
    put32(body, static_cast<std::uint32_t>(comm.size()));
    body += comm;
    body += "SSND";
    put32(body, static_cast<std::uint32_t>(ssnd.size()));
    body += ssnd;  // always even: two bytes a sample

    std::string file = "FORM";
    // The FORM size counts everything after it, from the AIFF type on, but not its own 8 bytes of
    // tag and size.
    put32(file, static_cast<std::uint32_t>(body.size()));
    file += body;

    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(file.data(), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(f);
}

// A soft sonar ping: a bell-like sine that dies away, and its fainter echo.
std::vector<double> synthesizeSubmarine(int sampleRate) {
    const double seconds = 0.6;
    std::vector<double> s(static_cast<size_t>(seconds * sampleRate));
    auto ping = [&](double t) {
        // Silent before its start, so the echo, 0.23 s late, adds nothing earlier.
        if (t < 0) return 0.0;
        const double f = 1046.5;  // C6
        const double attack = std::min(1.0, t / 0.006);
        const double body = std::exp(-t / 0.11) * std::sin(2 * std::numbers::pi * f * t);
        // Slightly off the second harmonic and dying more than twice as fast, it rings only in the
        // first tenth of a second.
        const double shimmer = 0.18 * std::exp(-t / 0.05) * std::sin(2 * std::numbers::pi * f * 2.005 * t);
        return attack * (body + shimmer);
    };
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Body and shimmer peak below 1.18, so the mix stays under 0.45 * 1.18 + 0.14 * 1.18,
        // about 0.70, and writeAiff never clips it.
        s[i] = 0.45 * ping(t) + 0.14 * ping(t - 0.23);
    }
    // Only a fade-out: the attack already starts each ping from 0.
    fade(s, sampleRate, 0.0, 0.04);
    return s;
}

// A low, short refusal: a falling tone with a few harmonics, dulled fast.
std::vector<double> synthesizeBasso(int sampleRate) {
    const double seconds = 0.3;
    std::vector<double> s(static_cast<size_t>(seconds * sampleRate));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double f = 110.0 - 28.0 * (t / seconds);  // glides down
        // The phase accumulates the changing frequency, gliding from 110 Hz to 82 Hz;
        // sin(2*pi*f*t) with a moving f would sweep twice as far.
        phase += 2 * std::numbers::pi * f / sampleRate;
        const double tone =
            std::sin(phase) + 0.55 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase) + 0.12 * std::sin(4 * phase);
        const double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.09);
        // The harmonic sum is at most 1 + 0.55 + 0.3 + 0.12 = 1.97 in size, times 0.42 at most
        // 0.83, so no sample is clipped.
        s[i] = 0.42 * env * tone;
    }
    fade(s, sampleRate, 0.0, 0.03);
    return s;
}

}  // namespace resgen
