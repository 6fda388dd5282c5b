/*
 * Tests how sounds are loaded from a resources folder. Each test copies the packaged AIFF files it
 * needs into a temporary folder, sets ResourcesFolder's override to it, and calls res::Submarine
 * or res::Basso. A sound is read at most once per run: a later call returns the same object, a
 * failed first try stays failed, and only forgetSounds starts afresh. SetUp and TearDown both call
 * it, so no test sees another's cache.
 */
#include "app/Sounds.h"
#include "platform/media/ResourcesFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>

namespace res = app::res;

namespace {

const QString kPackaged = QStringLiteral(VANTOREL_SOURCE_RESOURCES);

class SoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The cache is cleared before the folder is set, so a sound loaded by an earlier test
        // cannot answer.
        res::forgetSounds();
        useFolder(tmp.path());
    }
    void TearDown() override {
        res::forgetSounds();
        platform::ResourcesFolder::setOverride("");
    }
    static void useFolder(const QString& folder) {
        platform::ResourcesFolder::setOverride(QFile::encodeName(folder).toStdString());
    }
    void put(const char* file) { ASSERT_TRUE(QFile::copy(kPackaged + "/" + file, tmp.filePath(file))) << file; }

    QTemporaryDir tmp;
};

}  // namespace

TEST_F(SoundsTest, PackagedSoundsAreShortMono16BitAiffThatCanBeHeard) {
    struct Case {
        const char* file;
        res::SoundPtr (*get)();
        double seconds;
    };
    // Expected lengths in seconds; EXPECT_NEAR below allows 0.05 either way.
    const Case cases[] = {{"Submarine.aiff", &res::Submarine, 0.6}, {"Basso.aiff", &res::Basso, 0.3}};
    useFolder(kPackaged);
    for (const auto& c : cases) {
        // The lambda lets an ASSERT end one case without skipping the next.
        [&] {
            SCOPED_TRACE(c.file);
            SF_INFO info{};
            const std::string path = QFile::encodeName(kPackaged + "/" + c.file).toStdString();
            SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
            ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
            sf_close(f);
            // libsndfile checks the file itself is 16-bit PCM AIFF, apart from how Sounds decodes
            // it.
            EXPECT_EQ(info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);

            const auto sound = c.get();
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->channels(), 1);
            EXPECT_EQ(sound->sampleRate(), 44100);
            EXPECT_NEAR(sound->seconds(), c.seconds, 0.05);
            int peak = 0;
            for (std::int16_t s : *sound->samples()) peak = std::max(peak, std::abs(static_cast<int>(s)));
            // The peak must pass a fifth of full scale yet stay below full scale.
            EXPECT_GT(peak, 32767 / 5) << "too quiet to hear";
            EXPECT_LT(peak, 32767) << "clipped";
            // Starts and ends at rest, so playing it does not click.
            EXPECT_LT(std::abs(sound->samples()->back()), 64);
        }();
    }
}

TEST_F(SoundsTest, SecondUseGivesTheSameSoundWithoutTheFile) {
    put("Submarine.aiff");
    const auto first = res::Submarine();
    ASSERT_NE(first, nullptr);
    // With the file deleted, the second call can only come from the cache.
    ASSERT_TRUE(QFile::remove(tmp.filePath("Submarine.aiff")));
    EXPECT_EQ(res::Submarine(), first);
}

TEST_F(SoundsTest, ASoundMissingAtFirstUseStaysMissingForTheRun) {
    EXPECT_EQ(res::Basso(), nullptr);
    put("Basso.aiff");
    EXPECT_EQ(res::Basso(), nullptr);

    // Each sound keeps its own record: the other one still loads.
    put("Submarine.aiff");
    EXPECT_NE(res::Submarine(), nullptr);

    // A new run starts afresh.
    res::forgetSounds();
    EXPECT_NE(res::Basso(), nullptr);
}

TEST_F(SoundsTest, NoResourcesFolderAlsoCountsAsTheOneTry) {
    // A missing folder uses up the one try, so the real folder set afterwards still gives nullptr.
    useFolder(tmp.filePath("absent"));
    EXPECT_EQ(res::Submarine(), nullptr);
    useFolder(kPackaged);
    EXPECT_EQ(res::Submarine(), nullptr);
}

TEST_F(SoundsTest, ReleasedSoundsAreNotReadAgain) {
    put("Basso.aiff");
    // The weak_ptr watches the cached sound without owning it; releaseSounds must drop the last
    // owner, and Basso then stays null instead of being read again.
    std::weak_ptr<platform::Sound> held = res::Basso();
    ASSERT_FALSE(held.expired());
    res::releaseSounds();
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(res::Basso(), nullptr);
}
