#pragma once
// A short sound decoded from a file (AIFF, or anything libsndfile reads)
// into 16-bit samples, played through the current SoundOutput.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Sound {
public:
    // Decodes the whole file; nullptr when it is missing, not a sound, empty,
    // or longer than kMaxSeconds (ours last under a second; a long file put
    // in their place must not fill the memory).
    static std::shared_ptr<Sound> Open(const std::string& path);

    Sound(std::vector<std::int16_t> interleaved, int channels, int sampleRate);

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    std::int64_t frames() const;
    double seconds() const;
    // Interleaved samples, shared with outputs still playing them, so the
    // sound may be released while it plays.
    const std::shared_ptr<const std::vector<std::int16_t>>& samples() const { return samples_; }

    // Starts playing and returns at once; silent when there is no audio device.
    void Play() const;

    static constexpr int kMaxSeconds = 60;
    static constexpr int kMaxChannels = 8;

private:
    std::shared_ptr<const std::vector<std::int16_t>> samples_;
    int channels_;
    int sampleRate_;
};

}  // namespace platform
