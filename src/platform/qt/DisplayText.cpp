#include "platform/qt/DisplayText.h"

#include "platform/system/FolderItem.h"

#include <QTextDocument>

namespace platform {

QString displayText(std::string_view bytes) {
    // Plain ASCII is by far the common case (a folder of 100,000 names is
    // shown at once) and needs no check.
    bool ascii = true;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return withoutLengthVariants(QString::fromStdString(folderItemDetail::toDisplayUtf8(bytes)));
}

QString plainToolTip(const QString& text) {
    const QString shown = withoutLengthVariants(text);
    if (!Qt::mightBeRichText(shown)) return shown;
    return "<p style=\"white-space:pre-wrap\">" + shown.toHtmlEscaped() + "</p>";
}

QString withoutLengthVariants(QString text) {
    text.replace(QChar(0x9C), QChar::ReplacementCharacter);
    return text;
}

}  // namespace platform
