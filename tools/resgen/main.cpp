// resgen: writes the program's pictures and sounds into a folder.
//   resgen <folder>             the 28 pictures and 2 sounds
//   resgen <folder> --sheet F   also a contact sheet F, each picture
//                               enlarged on light and dark backgrounds
#include "Aiff.h"
#include "Drawing.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

namespace {

// Lays the pictures out six to a row, each in a 180-pixel cell shown twice: once on a light
// background and once on a dark one below it.
QImage contactSheet(const std::vector<resgen::Artwork>& all) {
    const int cell = 180;
    // At most six columns, and two cell heights per row with the row count rounded up; for 28
    // pictures that is 6×180 = 1080 wide and (28+5)/6 = 5 rows, so 5×2×180 = 1800 high.
    QImage sheet(cell * static_cast<int>(all.size() > 6 ? 6 : all.size()),
                 cell * 2 * ((static_cast<int>(all.size()) + 5) / 6), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (size_t i = 0; i < all.size(); ++i) {
        const QImage shown = resgen::asShown(all[i]);
        // Enlarges by the largest whole factor that keeps both sides within 160; a 32×32 picture
        // gets 160/32 = 5, so it becomes 160×160. Pictures larger than 160 stay at factor 1.
        const int scale = std::max(1, std::min(160 / shown.width(), 160 / shown.height()));
        const QImage big = shown.scaled(shown.size() * scale);
        const int col = static_cast<int>(i % 6), row = static_cast<int>(i / 6);
        for (int band = 0; band < 2; ++band) {
            const QRect r(col * cell, (row * 2 + band) * cell, cell, cell);
            p.fillRect(r, band == 0 ? QColor(0xF1, 0xF5, 0xF9) : QColor(0x40, 0x40, 0x48));
            p.drawImage(r.x() + (cell - big.width()) / 2, r.y() + (cell - big.height()) / 2, big);
        }
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing needs no screen; this lets the tool run on a build machine.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: resgen <folder> [--sheet file.png]\n");
        return 2;
    }
    const QString folder = args.at(1);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "resgen: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    const auto all = resgen::allArtwork();
    bool ok = true;
    // A failed write is reported but does not stop the loop, so every picture is still attempted.
    for (const auto& art : all)
        if (!resgen::store(art, folder)) {
            std::fprintf(stderr, "resgen: cannot write %s\n", qPrintable(art.file));
            ok = false;
        }
    const int rate = 44100;
    // File names are in the local 8-bit encoding because the sound writer takes std::string paths.
    const std::string base = QFile::encodeName(folder).toStdString() + "/";
    // The call comes before `&& ok`, so the sound is still written after an earlier failure.
    ok = resgen::writeAiff(base + "Submarine.aiff", resgen::synthesizeSubmarine(rate), rate) && ok;
    ok = resgen::writeAiff(base + "Basso.aiff", resgen::synthesizeBasso(rate), rate) && ok;
    // indexOf gives -1 when the flag is absent, and 0 would be the program name. A flag with no
    // file after it skips the sheet without an error.
    const int sheetAt = static_cast<int>(args.indexOf(QStringLiteral("--sheet")));
    if (sheetAt > 0 && sheetAt + 1 < args.size()) ok = contactSheet(all).save(args.at(sheetAt + 1)) && ok;
    return ok ? 0 : 1;
}
