#pragma once
// The program's pictures, drawn with QPainter as flat shapes (no fonts, so
// every machine draws the same bytes), and the ways they are stored.
#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace resgen {

enum class Storage {
    Masked,   // colour picture, plus a grey mask: white opaque, black transparent
    OnWhite,  // opaque picture on white; the program draws white as transparent
    Alpha,    // picture with its own alpha channel, used as read
    Opaque,   // picture used as read, no transparency
};

struct Artwork {
    QString file;      // "OpenPict.png"
    QString maskFile;  // "OpenPictMask.png" for Storage::Masked
    int width;
    int height;
    Storage storage;
    std::function<void(class QPainter&)> draw;
};

std::vector<Artwork> allArtwork();

// Writes the artwork's file(s) into `folder`; false when a write failed.
bool store(const Artwork& art, const QString& folder);

// Renders the artwork as the program will show it (mask applied, white made
// transparent), for the contact sheet.
QImage asShown(const Artwork& art);

}  // namespace resgen
