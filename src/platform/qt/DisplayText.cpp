#include "platform/qt/DisplayText.h"

#include "platform/identity/VisibleName.h"

#include <QTextDocument>

namespace platform {

QString displayText(std::string_view bytes) {
    // Printable ASCII is by far the common case (a folder of 100,000 names is
    // shown at once) and shows as it is.
    bool plain = true;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || b == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return QString::fromStdString(visibleName(bytes));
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
