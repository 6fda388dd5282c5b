/*
 * Decodes a whole file through libsndfile into interleaved 16-bit samples, refusing out-of-range
 * headers before any buffer is allocated. Play() does no audio work itself: it passes the sound to
 * whatever output SoundOutputChoice currently gives.
 */
#include "platform/media/Sound.h"

#include "platform/media/SoundOutput.h"
#include "platform/media/SoundOutputChoice.h"

#include <sndfile.h>

namespace platform {
namespace {

// Used as the unique_ptr deleter so the file is closed on every return path below.
struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

std::shared_ptr<Sound> Sound::Open(const std::string& path) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) return nullptr;
    // The frame cap scales with the rate: at 44100 Hz, 60 seconds allow 2,646,000 frames. Checking
    // channels and frames first keeps the vector size below bounded.
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 || info.frames <= 0 ||
        info.frames > static_cast<sf_count_t>(kMaxSeconds) * info.samplerate)
        return nullptr;
    std::vector<std::int16_t> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    // sf_readf_short converts any sample format the file holds into 16-bit samples.
    const sf_count_t read = sf_readf_short(file.get(), samples.data(), info.frames);
    // A file cut short keeps what could be read; one with nothing readable is no sound.
    if (read <= 0) return nullptr;
    samples.resize(static_cast<size_t>(read) * static_cast<size_t>(info.channels));
    return std::make_shared<Sound>(std::move(samples), info.channels, info.samplerate);
}

// Channels and rate are clamped to at least 1, so frames() and seconds() never divide by zero.
Sound::Sound(std::vector<std::int16_t> interleaved, int channels, int sampleRate)
    : samples_(std::make_shared<const std::vector<std::int16_t>>(std::move(interleaved))),
      channels_(channels < 1 ? 1 : channels),
      sampleRate_(sampleRate < 1 ? 1 : sampleRate) {}

// Example: 1000 samples in stereo give 500 frames; a trailing odd sample is dropped by the integer
// division.
std::int64_t Sound::frames() const { return static_cast<std::int64_t>(samples_->size()) / channels_; }

double Sound::seconds() const { return static_cast<double>(frames()) / sampleRate_; }

void Sound::Play() const {
    // A null current output means no sound and no error.
    if (const std::shared_ptr<SoundOutput> output = SoundOutputChoice::current()) output->Play(*this);
}

}  // namespace platform
