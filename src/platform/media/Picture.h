#pragma once
// A picture read from a PNG file, with the two ways the program makes parts
// of it see-through: a mask picture, or white drawn as transparent.
//
// Mask grey levels: this is the one place that decides them. A mask pixel's
// grey level becomes the picture's opacity there: white is fully opaque,
// black fully transparent, greys in between. The packaged mask files are
// drawn to that rule.
//
// The picture is held as a QImage, so loading and masking work without a GUI
// application object; pixmap() and Icon() need one (they are for widgets).
// Pictures are shared by every user (one object for all tree nodes of a
// kind) and, like every widget, are used from the GUI thread only.
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Picture {
public:
    // Reads `path` as a PNG; nullptr when the file is missing, unreadable or
    // not a picture. Pictures past kMaxSide on a side are refused: ours are
    // small, and a huge file put in their place must not eat the memory.
    static std::shared_ptr<Picture> Open(const std::string& path);

    explicit Picture(QImage image);

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    // The picture as it is drawn, with its mask and transparency applied
    // (ARGB32, not premultiplied).
    const QImage& image() const { return image_; }

    // Draws `mask` into this picture's mask at (0, 0), at the mask's own
    // size: where the mask covers the picture, its grey levels become the
    // picture's opacity (see above); elsewhere the picture keeps the opacity
    // it had. A null mask leaves the picture as it is.
    void applyMask(const Picture* mask);

    // 1 draws pure white (0xFFFFFF) pixels as transparent; 0 shows them
    // again with the opacity they had before.
    void setTransparent(int value);
    int Transparent() const { return transparent_; }

    // For widgets; need a QGuiApplication.
    QPixmap pixmap() const;
    QIcon Icon() const;

    static constexpr int kMaxSide = 4096;

private:
    void changed();

    QImage image_;
    QImage beforeTransparent_;
    int transparent_ = 0;
    // Made on first use only: a QPixmap, even an empty one, cannot exist
    // without a QGuiApplication, and pictures are loaded without one in tests.
    mutable std::optional<QPixmap> pixmap_;
};

}  // namespace platform
