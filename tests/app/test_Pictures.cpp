/*
 * Checks the picture accessors against the packaged image files and against a temporary resources
 * folder. Each table row names a file, its accessor, the owner's mask file if any, whether white
 * shows as see-through, and the size the windows rely on. Parameterized tests load each packaged
 * file and compare every pixel's colour and alpha with the file and mask. Fixture tests point the
 * resources folder override at a temp dir and add or remove files between calls to check caching.
 * They check that a loaded picture is kept, a missing or unreadable one is retried, and an owner's
 * load also holds its mask.
 */
#include "app/Pictures.h"
#include "platform/media/ResourcesFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace res = app::res;

namespace {

struct Row {
    const char* file;
    // Accessor returning the picture, or null when its file cannot be loaded.
    res::PicturePtr (*get)();
    const char* maskFile;  // the owner's mask file, or nullptr
    // True when pure white pixels of a picture without a mask are to show as see-through.
    bool transparent;
    int width;
    int height;
};

// The windows lay these pictures out at fixed sizes, so the sizes are part
// of what the files promise.
const Row kRows[] = {
    {"Lumeno.png", &res::Lumeno, "LumenoMask.png", false, 158, 158},
    {"LumenoMask.png", &res::LumenoMask, nullptr, false, 158, 158},
    {"Document.png", &res::Document, nullptr, false, 16, 16},
    {"EjectIcn.png", &res::EjectIcn, nullptr, false, 16, 16},
    {"Folder.png", &res::Folder, nullptr, true, 16, 16},
    {"HardDisk.png", &res::HardDisk, nullptr, true, 16, 16},
    {"HexaPict.png", &res::HexaPict, "HexaPictMask.png", false, 32, 32},
    {"HexaPictMask.png", &res::HexaPictMask, nullptr, false, 32, 32},
    {"InfosPict.png", &res::InfosPict, "InfosPictMask.png", false, 32, 32},
    {"InfosPictMask.png", &res::InfosPictMask, nullptr, false, 32, 32},
    {"OpenPict.png", &res::OpenPict, "OpenPictMask.png", false, 32, 32},
    {"OpenPictMask.png", &res::OpenPictMask, nullptr, false, 32, 32},
    {"KWM.png", &res::KWM, nullptr, false, 128, 148},
    {"PrefsPict.png", &res::PrefsPict, "PrefsPictMask.png", false, 32, 32},
    {"PrefsPictMask.png", &res::PrefsPictMask, nullptr, false, 32, 32},
    {"Prog.png", &res::Prog, nullptr, true, 16, 16},
    {"Forgemark.png", &res::Forgemark, "ForgemarkMask.png", false, 16, 16},
    {"ForgemarkMask.png", &res::ForgemarkMask, nullptr, false, 16, 16},
    {"Update.png", &res::Update, "UpdateMask.png", false, 32, 32},
    {"UpdateMask.png", &res::UpdateMask, nullptr, false, 32, 32},
    {"DelPict.png", &res::DelPIct, "DelPictMask.png", false, 32, 32},
    {"DelPictMask.png", &res::DelPIctMask, nullptr, false, 32, 32},
    {"Spotlight.png", &res::Spotlight, "Spotlight_Mask.png", false, 64, 64},
    {"Spotlight_Mask.png", &res::Spotlight_Mask, nullptr, false, 64, 64},
    {"Search.png", &res::Search, "Search_Mask.png", false, 32, 32},
    {"Search_Mask.png", &res::Search_Mask, nullptr, false, 32, 32},
    {"Clock.png", &res::Clock, "Clock_Mask.png", false, 64, 64},
    {"Clock_Mask.png", &res::Clock_Mask, nullptr, false, 64, 64},
};

// The source tree's resources folder, read directly to get the expected pixels.
const QString kPackaged = QStringLiteral(VANTOREL_SOURCE_RESOURCES);

// Converting to ARGB32 gives every file an alpha channel, so its pixel values compare with the
// shown image's.
QImage readDirect(const QString& file) { return QImage(kPackaged + "/" + file).convertToFormat(QImage::Format_ARGB32); }

class PicturesTest : public ::testing::Test {
protected:
    // Each test starts with the picture cache emptied and the override on an empty temp dir, so no
    // picture loads until the test puts its file there.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        res::forgetPictures();
        useFolder(tmp.path());
    }
    // Empties the cache again and sets the override back, so later tests see neither this test's
    // pictures nor its folder.
    void TearDown() override {
        res::forgetPictures();
        platform::ResourcesFolder::setOverride("");
    }
    // encodeName turns the path into the file-system encoding the override takes as bytes.
    static void useFolder(const QString& folder) {
        platform::ResourcesFolder::setOverride(QFile::encodeName(folder).toStdString());
    }
    // Copies a packaged file into the temp folder, under another name when one is given, and fails
    // the test if the copy fails.
    void put(const char* file, const char* as = nullptr) {
        ASSERT_TRUE(QFile::copy(kPackaged + "/" + file, tmp.filePath(as ? as : file))) << file;
    }
    void drop(const char* file) { ASSERT_TRUE(QFile::remove(tmp.filePath(file))) << file; }

    QTemporaryDir tmp;
};

}  // namespace

namespace {

// Lets gtest name a failing row by its file instead of dumping the struct.
void PrintTo(const Row& c, std::ostream* os) { *os << c.file; }

class PicturesPackaged : public PicturesTest, public ::testing::WithParamInterface<Row> {};

}  // namespace

TEST_P(PicturesPackaged, LoadsAsTheProgramShowsIt) {
    // Reads straight from the packaged folder instead of the fixture's empty temp dir.
    useFolder(kPackaged);
    const Row& row = GetParam();
    const auto pic = row.get();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Width(), row.width);
    EXPECT_EQ(pic->Height(), row.height);
    EXPECT_EQ(pic->Transparent(), row.transparent ? 1 : 0);
    const QImage file = readDirect(row.file);
    const QImage& shown = pic->image();
    const QImage mask = row.maskFile ? readDirect(row.maskFile) : QImage();
    int seeThrough = 0;
    for (int y = 0; y < file.height(); ++y)
        for (int x = 0; x < file.width(); ++x) {
            const QRgb f = file.pixel(x, y), s = shown.pixel(x, y);
            // The colour is always the file's own.
            ASSERT_EQ(s & 0xFFFFFFu, f & 0xFFFFFFu) << x << "," << y;
            // Expected alpha is the mask's grey level when there is a mask, zero for pure white in
            // a transparent picture, else the file's own alpha. For example, a mask pixel of grey
            // 0 makes that pixel fully see-through and 255 fully opaque.
            int alpha = qAlpha(f);
            if (row.maskFile) alpha = qGray(mask.pixel(x, y));
            else if (row.transparent && (f & 0xFFFFFFu) == 0xFFFFFFu)
                alpha = 0;
            ASSERT_EQ(qAlpha(s), alpha) << x << "," << y;
            seeThrough += alpha == 0;
        }
    // Every picture that is to have see-through parts has some, and a
    // drawn one is not see-through all over.
    if (row.maskFile || row.transparent) {
        EXPECT_GT(seeThrough, 0);
    }
    // This holds for every row, masked or not.
    EXPECT_LT(seeThrough, file.width() * file.height());
}

TEST_P(PicturesPackaged, ItsAccessorReadsItsOwnFileName) {
    const Row& row = GetParam();
    QTemporaryDir only;
    // The folder holds only this one file, so the accessor succeeds only if it opens exactly that
    // name.
    ASSERT_TRUE(QFile::copy(kPackaged + "/" + row.file, only.filePath(row.file)));
    useFolder(only.path());
    EXPECT_NE(row.get(), nullptr);
}

// Test names are the file name without its extension, e.g. "Spotlight_Mask.png" gives
// Spotlight_Mask.
INSTANTIATE_TEST_SUITE_P(Files, PicturesPackaged, ::testing::ValuesIn(kRows), [](const auto& info) {
    const std::string file = info.param.file;
    return file.substr(0, file.rfind('.'));
});

// DelPIct and DelPIctMask read DelPict.png and DelPictMask.png; files spelt like the accessors do
// not load.
TEST_F(PicturesTest, DelPIctReadsTheFileWithASmallI) {
    put("DelPict.png", "DelPIct.png");
    put("DelPictMask.png", "DelPIctMask.png");
    EXPECT_EQ(res::DelPIct(), nullptr);
    EXPECT_EQ(res::DelPIctMask(), nullptr);

    put("DelPict.png");
    put("DelPictMask.png");
    EXPECT_NE(res::DelPIct(), nullptr);
    EXPECT_NE(res::DelPIctMask(), nullptr);
}

// Once loaded, the picture is cached. Removing the file or pointing the override at a folder that
// does not exist still returns the same pointer.
TEST_F(PicturesTest, SecondCallGivesTheSameObjectWithoutTheFile) {
    put("Document.png");
    const auto first = res::Document();
    ASSERT_NE(first, nullptr);
    drop("Document.png");
    EXPECT_EQ(res::Document(), first);
    useFolder(tmp.filePath("gone"));
    EXPECT_EQ(res::Document(), first);
}

// A failed load is not cached. Repeated nulls still let the picture load once its file appears,
// and that object is then kept.
TEST_F(PicturesTest, APictureMissingAtFirstIsLoadedOnceItAppears) {
    EXPECT_EQ(res::KWM(), nullptr);
    EXPECT_EQ(res::KWM(), nullptr);
    put("KWM.png");
    const auto later = res::KWM();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(res::KWM(), later);
}

// A resources folder that does not exist yet gives null. Once it is created and filled, the
// picture loads with the transparency its row gives.
TEST_F(PicturesTest, NoResourcesFolderGivesNothingUntilThereIsOne) {
    const QString folder = tmp.filePath("Resources");
    useFolder(folder);
    EXPECT_EQ(res::Folder(), nullptr);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(kPackaged + "/Folder.png", folder + "/Folder.png"));
    const auto pic = res::Folder();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Transparent(), 1);
}

TEST_F(PicturesTest, LoadingAMaskedPictureLoadsAndHoldsItsMask) {
    put("HexaPict.png");
    put("HexaPictMask.png");
    ASSERT_NE(res::HexaPict(), nullptr);
    // Both files are gone before the mask is asked for, so it can only come from what the owner's
    // load held.
    drop("HexaPict.png");
    drop("HexaPictMask.png");
    EXPECT_NE(res::HexaPictMask(), nullptr);
}

// The reverse does not hold: with the files removed, the owner is null after only its mask was
// loaded.
TEST_F(PicturesTest, LoadingAMaskAloneDoesNotLoadItsOwner) {
    put("InfosPict.png");
    put("InfosPictMask.png");
    const auto mask = res::InfosPictMask();
    ASSERT_NE(mask, nullptr);
    drop("InfosPict.png");
    drop("InfosPictMask.png");
    EXPECT_EQ(res::InfosPict(), nullptr);

    // Once the owner's file is back it loads, masked by the mask already held.
    put("InfosPict.png");
    const auto owner = res::InfosPict();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(res::InfosPictMask(), mask);
    // Pixel (0,0) alpha equals the held mask's grey there, so the mask already held is the one
    // applied.
    EXPECT_EQ(qAlpha(owner->image().pixel(0, 0)), qGray(mask->image().pixel(0, 0)));
}

// Without a mask file the owner still loads fully opaque, and the mask accessor gives null.
TEST_F(PicturesTest, AMissingMaskLeavesThePictureWhole) {
    put("Clock.png");
    const auto clock = res::Clock();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(res::Clock_Mask(), nullptr);
    EXPECT_EQ(qAlpha(clock->image().pixel(0, 0)), 255);
}

// A file that is not an image gives null. That failure is not cached, so once a real picture
// replaces it the next call loads.
TEST_F(PicturesTest, AnUnreadableFileIsTriedAgainAtTheNextCall) {
    QFile broken(tmp.filePath("Prog.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_EQ(res::Prog(), nullptr);
    drop("Prog.png");
    put("Prog.png");
    EXPECT_NE(res::Prog(), nullptr);
}
