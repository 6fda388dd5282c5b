/*
 * Loads a PNG into an ARGB32 QImage and makes parts of it see-through by rewriting the alpha
 * channel in place. While white-is-transparent is on, beforeTransparent_ keeps the picture as it
 * was without that rule, so a later mask or turning the rule off can work from it rather than from
 * the whitened pixels. The QPixmap is built lazily from image_, and every edit ends in changed(),
 * which drops it so the next pixmap() rebuilds from the edited image.
 */
#include "platform/media/Picture.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace platform {

// The size comes from the file's header before any decoding, so an oversized or headerless file is
// refused without allocating its pixels.
std::shared_ptr<Picture> Picture::Open(const std::string& path) {
    // Paths are bytes: hand Qt the name decoded the way it encodes it back.
    QImageReader reader(QFile::decodeName(QByteArray::fromStdString(path)), "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return nullptr;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return nullptr;
    return std::make_shared<Picture>(std::move(image));
}

// Converting to ARGB32 here is what lets the scanline loops below treat every pixel as one QRgb.
Picture::Picture(QImage image) : image_(image.convertToFormat(QImage::Format_ARGB32)) {}

namespace {

void drawMaskInto(QImage& image, const QImage& mask) {
    const int w = std::min(image.width(), mask.width());
    const int h = std::min(image.height(), mask.height());
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* src = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // A mask with see-through pixels of its own counts them as black.
            const int grey = qGray(src[x]) * qAlpha(src[x]) / 255;
            dst[x] = qRgba(qRed(dst[x]), qGreen(dst[x]), qBlue(dst[x]), grey);
        }
    }
}

// Works on its own copy of the image; every pure white pixel gets alpha 0 whatever alpha it had,
// and the other pixels are left untouched.
QImage withoutWhite(QImage image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu) line[x] = qRgba(255, 255, 255, 0);
    }
    return image;
}

}  // namespace

void Picture::applyMask(const Picture* mask) {
    if (mask == nullptr || mask->image_.isNull()) return;
    // The mask goes into the kept copy and image_ is rederived from it, so switching transparency
    // off later brings back the masked picture, not the unmasked one.
    if (transparent_ == 1) {
        // The mask goes under the white-is-transparent rule, which stays on.
        drawMaskInto(beforeTransparent_, mask->image_);
        image_ = withoutWhite(beforeTransparent_);
    } else {
        drawMaskInto(image_, mask->image_);
    }
    changed();
}

void Picture::setTransparent(int value) {
    const int wanted = value == 1 ? 1 : 0;
    // Any value but 1 counts as 0, and a repeated setting is a no-op, so beforeTransparent_ is
    // never overwritten with an already whitened image.
    if (wanted == transparent_) return;
    if (wanted == 1) {
        beforeTransparent_ = image_;
        image_ = withoutWhite(image_);
    } else {
        image_ = beforeTransparent_;
        beforeTransparent_ = QImage();
    }
    transparent_ = wanted;
    changed();
}

// The cached pixmap would otherwise go on showing the image from before the edit.
void Picture::changed() { pixmap_.reset(); }

QPixmap Picture::pixmap() const {
    if (!pixmap_) pixmap_ = QPixmap::fromImage(image_);
    return *pixmap_;
}

QIcon Picture::Icon() const { return QIcon(pixmap()); }

}  // namespace platform
