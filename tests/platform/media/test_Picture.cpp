/*
 * Tests the picture wrapper around a QImage. Picture::Open reads a file and returns null for
 * anything it cannot read or that is wider than kMaxSide. applyMask and setTransparent edit the
 * picture in place, and their effect must show both in image() and in the pixmap made from it. The
 * PictureFiles fixture writes its inputs into a QTemporaryDir and passes Open 8-bit local paths
 * built with QFile::encodeName. The mask and transparency tests need no files and build pictures
 * straight from images.
 */
#include "platform/media/Picture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

using platform::Picture;

namespace {

QImage filled(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

// Fills the mask row by row from greys, which must hold w*h levels. Index i goes to column i % w
// and row i / w, so {0,128,255,64} in a 2x2 mask puts 128 at (1,0) and 255 at (0,1).
QImage greyMask(int w, int h, const std::vector<int>& greys) {
    QImage m(w, h, QImage::Format_Grayscale8);
    for (int i = 0; i < w * h; ++i) m.setPixel(i % w, i / w, qRgb(greys[i], greys[i], greys[i]));
    return m;
}

class PictureFiles : public ::testing::Test {
protected:
    // Writes raw bytes under name, whether or not they form a picture, and returns the path in
    // local encoding.
    std::string Write(const char* name, const QByteArray& bytes) {
        QFile f(tmp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return QFile::encodeName(f.fileName()).toStdString();
    }
    // Saves img as a real PNG, so Open gets a file it should accept.
    std::string save(const char* name, const QImage& img) {
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(img.save(path, "PNG"));
        return QFile::encodeName(path).toStdString();
    }
    // QTemporaryDir removes itself and its files when the fixture ends.
    QTemporaryDir tmp;
};

}  // namespace

TEST_F(PictureFiles, OpensAPngKeepingItsPixels) {
    QImage img = filled(3, 2, qRgb(10, 20, 30));
    // One half-transparent pixel checks that Open keeps alpha instead of flattening the image.
    img.setPixel(2, 1, qRgba(200, 100, 50, 128));
    const auto pic = Picture::Open(save("a.png", img));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Width(), 3);
    EXPECT_EQ(pic->Height(), 2);
    EXPECT_EQ(pic->image().pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(qAlpha(pic->image().pixel(2, 1)), 128);
    // A freshly opened picture starts with transparency off.
    EXPECT_EQ(pic->Transparent(), 0);
}

TEST_F(PictureFiles, WhatIsNotAReadablePictureGivesNothing) {
    const std::string cases[] = {
        QFile::encodeName(tmp.filePath("missing.png")).toStdString(), Write("empty.png", QByteArray()),
        Write("text.png", "this is not a picture"),
        // A real PNG signature and header, cut before any image data.
        Write("cut.png", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000100000001008060000")),
        QFile::encodeName(tmp.path()).toStdString(),  // a folder
    };
    // The cases are a missing file, zero bytes, plain text, a cut header and a directory, and each
    // must give null rather than a partial picture.
    for (const auto& path : cases) EXPECT_EQ(Picture::Open(path), nullptr) << path;
}

TEST_F(PictureFiles, RefusesAPictureTooLargeToHold) {
    // kMaxSide is the largest width accepted: one pixel more is refused, while exactly kMaxSide
    // opens.
    EXPECT_EQ(Picture::Open(save("wide.png", filled(Picture::kMaxSide + 1, 1, qRgb(0, 0, 0)))), nullptr);
    EXPECT_NE(Picture::Open(save("edge.png", filled(Picture::kMaxSide, 1, qRgb(0, 0, 0)))), nullptr);
}

TEST_F(PictureFiles, OpensANameThatIsNotUtf8) {
    const std::string dir = QFile::encodeName(tmp.path()).toStdString();
    // The name's raw bytes go through decodeName only to save the file, and Open must find the
    // file from the same bytes.
    const std::string path = dir + "/pic\xE9\xFF.png";
    ASSERT_TRUE(filled(2, 2, qRgb(1, 2, 3)).save(QFile::decodeName(QByteArray::fromStdString(path)), "PNG"));
    EXPECT_NE(Picture::Open(path), nullptr);
}

TEST(PictureMask, GreyLevelsBecomeOpacityWhereTheMaskCoversOnly) {
    Picture pic(filled(3, 3, qRgb(200, 40, 40)));
    const Picture mask(greyMask(2, 2, {0, 128, 255, 64}));
    // A 2x2 mask on a 3x3 picture: each grey level becomes that pixel's alpha, so 0 is fully clear
    // and 255 fully opaque.
    pic.applyMask(&mask);

    const QImage& img = pic.image();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(1, 0)), 128);
    EXPECT_EQ(qAlpha(img.pixel(0, 1)), 255);
    EXPECT_EQ(qAlpha(img.pixel(1, 1)), 64);
    // Outside the mask's own size the picture keeps its opacity.
    EXPECT_EQ(qAlpha(img.pixel(2, 0)), 255);
    EXPECT_EQ(qAlpha(img.pixel(0, 2)), 255);
    EXPECT_EQ(qAlpha(img.pixel(2, 2)), 255);
    // The colour under a see-through pixel is kept, not blackened.
    EXPECT_EQ(qRed(img.pixel(0, 0)), 200);
    EXPECT_EQ(qRed(img.pixel(1, 1)), 200);
}

TEST(PictureMask, AMaskLargerThanThePictureIsCutToIt) {
    Picture pic(filled(2, 1, qRgb(0, 0, 255)));
    // An all-black 4x3 mask on a 2x1 picture: the picture keeps its own size and only the pixels
    // the mask overlaps turn clear.
    const Picture mask(greyMask(4, 3, std::vector<int>(12, 0)));
    pic.applyMask(&mask);
    EXPECT_EQ(pic.Width(), 2);
    EXPECT_EQ(pic.Height(), 1);
    EXPECT_EQ(qAlpha(pic.image().pixel(1, 0)), 0);
}

TEST(PictureMask, MissingMaskLeavesThePictureAndSeeThroughMaskPixelsCountAsBlack) {
    Picture pic(filled(2, 1, qRgb(9, 9, 9)));
    // A null mask is accepted and changes nothing.
    pic.applyMask(nullptr);
    EXPECT_EQ(pic.image().pixel(1, 0), qRgb(9, 9, 9));

    QImage m = filled(2, 1, qRgba(255, 255, 255, 255));
    // Mask pixel (0,0) is white but fully clear, and it must act as black, so the picture pixel
    // under it goes fully transparent.
    m.setPixel(0, 0, qRgba(255, 255, 255, 0));
    const Picture mask(m);
    pic.applyMask(&mask);
    EXPECT_EQ(qAlpha(pic.image().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(pic.image().pixel(1, 0)), 255);
}

TEST(PictureTransparent, OnlyPureWhiteGoesAndComesBack) {
    QImage img = filled(3, 1, qRgb(255, 255, 255));
    // The pixel with red at 254 sits one step off white, which shows the match must be exact.
    img.setPixel(1, 0, qRgb(254, 255, 255));
    img.setPixel(2, 0, qRgb(0, 0, 0));
    Picture pic(img);

    // A value of 1 makes exact white see-through, while the near-white and black pixels stay
    // opaque.
    pic.setTransparent(1);
    EXPECT_EQ(pic.Transparent(), 1);
    EXPECT_EQ(qAlpha(pic.image().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(pic.image().pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(pic.image().pixel(2, 0)), 255);

    pic.setTransparent(0);
    EXPECT_EQ(pic.Transparent(), 0);
    // Turning transparency off brings white pixels back at full opacity with their colour.
    EXPECT_EQ(pic.image().pixel(0, 0), qRgb(255, 255, 255));

    // Only 1 means transparent; another value is 0 and must not lose the picture.
    pic.setTransparent(2);
    EXPECT_EQ(pic.Transparent(), 0);
    EXPECT_EQ(pic.image().pixel(2, 0), qRgb(0, 0, 0));
}

TEST(PictureTransparent, AMaskDrawnLaterKeepsWhiteTransparent) {
    Picture pic(filled(2, 1, qRgb(255, 255, 255)));
    pic.setTransparent(1);
    const Picture mask(greyMask(2, 1, {255, 255}));
    // An opaque mask applied while transparency is on must not make white opaque again; only
    // setTransparent(0) does that.
    pic.applyMask(&mask);
    EXPECT_EQ(qAlpha(pic.image().pixel(0, 0)), 0);
    pic.setTransparent(0);
    EXPECT_EQ(qAlpha(pic.image().pixel(0, 0)), 255);
}

TEST(PicturePixmap, FollowsTheImageAfterAChange) {
    // pixmap() needs a QGuiApplication. Qt allows only one per process, so it is made once and
    // kept static.
    static int argc = 1;
    static char name[] = "test_Picture";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);

    Picture pic(filled(4, 4, qRgb(255, 255, 255)));
    EXPECT_EQ(pic.pixmap().size(), QSize(4, 4));
    EXPECT_EQ(pic.pixmap().toImage().pixelColor(0, 0).alpha(), 255);
    // After the change the pixmap must show the new alpha and not the one from before.
    pic.setTransparent(1);
    EXPECT_EQ(pic.pixmap().toImage().pixelColor(0, 0).alpha(), 0);
    EXPECT_FALSE(pic.Icon().isNull());
}
