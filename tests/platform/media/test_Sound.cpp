/*
 * Tests loading sounds and sending them out. Sound::Open reads a file into shared, interleaved
 * 16-bit samples, and gives null for input that is unreadable, empty or too long. Play hands the
 * sound to whatever SoundOutputChoice currently holds. SoundOutputChoice keeps a process-wide
 * current output and a maker that builds a default output once the current one is cleared, so
 * tests that change these reset them afterwards. RecordingOutput takes the place of a device and
 * records what Play delivers, while AlsaSoundOutput is run against a real ALSA device, a missing
 * one and the null one.
 */
#include "platform/media/AlsaSoundOutput.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundOutput.h"
#include "platform/media/SoundOutputChoice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sndfile.h>

#include <cmath>

using platform::AlsaSoundOutput;
using platform::Sound;
using platform::SoundOutput;
using platform::SoundOutputChoice;

namespace {

// Keeps the shared samples pointer and not a copy, so the test can check that the data outlives
// the Sound.
class RecordingOutput : public SoundOutput {
public:
    void Play(const Sound& sound) override {
        played.push_back({sound.samples(), sound.channels(), sound.sampleRate()});
    }
    struct Played {
        std::shared_ptr<const std::vector<std::int16_t>> samples;
        int channels;
        int rate;
    };
    std::vector<Played> played;
};

class SoundFiles : public ::testing::Test {
protected:
    std::string pathOf(const char* name) { return QFile::encodeName(tmp.filePath(name)).toStdString(); }

    // Writes 16-bit PCM AIFF holding a repeating ramp where sample i is (i % 200) * 100 - 10000.
    // It starts at -10000, and index 1999 gives 99 * 100 - 10000 = -100.
    std::string writeAiff(const char* name, int channels, int rate, sf_count_t frames) {
        const std::string path = pathOf(name);
        SF_INFO info{};
        info.channels = channels;
        info.samplerate = rate;
        info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr);
        std::vector<short> data(static_cast<size_t>(frames * channels));
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<short>((i % 200) * 100 - 10000);
        sf_writef_short(f, data.data(), frames);
        sf_close(f);
        return path;
    }

    std::string writeBytes(const char* name, const QByteArray& bytes) {
        QFile f(tmp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return pathOf(name);
    }

    QTemporaryDir tmp;
};

}  // namespace

TEST_F(SoundFiles, DecodesEveryFrameAndChannel) {
    const auto sound = Sound::Open(writeAiff("s.aiff", 2, 22050, 1000));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->channels(), 2);
    EXPECT_EQ(sound->sampleRate(), 22050);
    EXPECT_EQ(sound->frames(), 1000);
    ASSERT_EQ(sound->samples()->size(), 2000u);
    EXPECT_EQ((*sound->samples())[0], -10000);
    EXPECT_EQ((*sound->samples())[1999], (1999 % 200) * 100 - 10000);
}

TEST_F(SoundFiles, WhatIsNotAPlayableSoundGivesNothing) {
    QFile aiff(QString::fromStdString(writeAiff("good.aiff", 1, 8000, 400)));
    ASSERT_TRUE(aiff.open(QIODevice::ReadOnly));
    const QByteArray whole = aiff.readAll();
    // Besides missing, empty and text files, the cases are a valid file cut to its first 20 bytes,
    // a well-formed file with zero frames, and a directory.
    const std::string cases[] = {
        pathOf("missing.aiff"),
        writeBytes("empty.aiff", QByteArray()),
        writeBytes("text.aiff", "FORM but not really a sound file at all"),
        writeBytes("header.aiff", whole.left(20)),
        writeAiff("silent.aiff", 1, 8000, 0),
        QFile::encodeName(tmp.path()).toStdString(),
    };
    for (const auto& path : cases) EXPECT_EQ(Sound::Open(path), nullptr) << path;
}

TEST_F(SoundFiles, RefusesASoundLongerThanTheLimit) {
    const int rate = 1000;
    // The limit counts frames at the file's own rate: at 1000 Hz, exactly kMaxSeconds * 1000
    // frames open and one more is refused.
    EXPECT_NE(Sound::Open(writeAiff("limit.aiff", 1, rate, Sound::kMaxSeconds * rate)), nullptr);
    EXPECT_EQ(Sound::Open(writeAiff("long.aiff", 1, rate, Sound::kMaxSeconds * rate + 1)), nullptr);
}

TEST_F(SoundFiles, PlayGoesToTheCurrentOutputWhichMayOutliveTheSound) {
    auto recorder = std::make_shared<RecordingOutput>();
    // Play reaches the output only through the global choice, so the recorder is installed first
    // and removed afterwards.
    SoundOutputChoice::setCurrent(recorder);
    {
        const auto sound = Sound::Open(writeAiff("p.aiff", 1, 8000, 50));
        ASSERT_NE(sound, nullptr);
        sound->Play();
        sound->Play();
    }
    // The Sound was destroyed when the block ended, before the recorded samples are read.
    SoundOutputChoice::setCurrent(nullptr);

    ASSERT_EQ(recorder->played.size(), 2u);
    EXPECT_EQ(recorder->played[0].rate, 8000);
    EXPECT_EQ(recorder->played[0].channels, 1);
    // The samples handed over stay valid after the sound itself is gone.
    ASSERT_EQ(recorder->played[1].samples->size(), 50u);
    EXPECT_EQ(recorder->played[1].samples->front(), -10000);
}

// The program sets the desktop's output as the maker where it starts.
TEST(SoundOutputChoice, SettingNullGoesBackToTheDefaultOutput) {
    // current() falls back on the maker once the current output is cleared.
    SoundOutputChoice::setMaker([] { return std::make_shared<AlsaSoundOutput>(); });
    auto recorder = std::make_shared<RecordingOutput>();
    SoundOutputChoice::setCurrent(recorder);
    EXPECT_EQ(SoundOutputChoice::current(), recorder);
    // setCurrent returns the output it replaces.
    EXPECT_EQ(SoundOutputChoice::setCurrent(nullptr), recorder);
    const auto fallback = SoundOutputChoice::current();
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(dynamic_cast<AlsaSoundOutput*>(fallback.get()), nullptr);
    // A second call gives the same object, so the default is built once and kept.
    EXPECT_EQ(SoundOutputChoice::current(), fallback);
    SoundOutputChoice::setMaker(nullptr);
    SoundOutputChoice::setCurrent(nullptr);
}

// With no output and no maker a sound is silent, never a crash.
TEST(SoundOutputChoice, WithoutAnOutputASoundIsSilent) {
    SoundOutputChoice::setMaker(nullptr);
    // The previous output is saved so it can be put back at the end.
    const auto before = SoundOutputChoice::setCurrent(nullptr);
    EXPECT_EQ(SoundOutputChoice::current(), nullptr);
    // Play with no output and no maker must just return.
    Sound({0, 1, 2, 3}, 1, 8000).Play();
    SoundOutputChoice::setCurrent(before);
}

// Build machines have no audio device: playing must still return, queue
// overflow must be harmless, and the output must shut down cleanly with a
// sound still queued or in progress. ALSA's "null" device takes the samples
// like a real one, so the writing itself runs too.
TEST(AlsaOutput, PlaysWithoutADeviceAndShutsDownCleanly) {
    std::vector<std::int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.1));
    const Sound sound(tone, 1, 8000);
    // Three devices: the system default, a name that cannot be opened, and the null device.
    for (const char* device : {"default", "vantorel-no-such-device", "null"}) {
        SCOPED_TRACE(device);
        {
            AlsaSoundOutput output(device);
            // Ten plays in a row, then the output is destroyed while sound may still be queued.
            for (int i = 0; i < 10; ++i) output.Play(sound);
        }
        // Devices that take nothing (or everything at once) leave the worker idle.
        if (std::string(device) != "default") {
            AlsaSoundOutput output(device);
            output.Play(sound);
            output.Play(sound);
            // The 30-second bound keeps a stuck worker from hanging the test.
            EXPECT_TRUE(output.waitUntilIdle(std::chrono::seconds(30)));
        }
    }
}

TEST(SoundValues, NonsenseShapeIsMadeSafe) {
    // Zero channels and a zero rate are raised to 1, so three samples count as three mono frames.
    const Sound sound({1, 2, 3}, 0, 0);
    EXPECT_EQ(sound.channels(), 1);
    EXPECT_EQ(sound.sampleRate(), 1);
    EXPECT_EQ(sound.frames(), 3);
}
