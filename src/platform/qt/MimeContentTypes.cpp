/*
 * Answers content-type questions from Qt's MIME database: a type name from a file's name and first
 * bytes, and whether a type counts as text.
 */
#include "platform/qt/MimeContentTypes.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QString>

namespace platform {

// QMimeDatabase may be used from several threads at once.
std::string MimeContentTypes::mimeType(std::string_view name, std::string_view head) const {
    QMimeDatabase db;
    // fromRawData copies nothing, so `head` is read in place for this call.
    const QMimeType t = db.mimeTypeForFileNameAndData(QString::fromUtf8(name.data(), qsizetype(name.size())),
                                                      QByteArray::fromRawData(head.data(), qsizetype(head.size())));
    return t.name().toStdString();
}

bool MimeContentTypes::isText(std::string_view mime) const {
    QMimeDatabase db;
    // True for text/plain and every type the database derives from it.
    return db.mimeTypeForName(QString::fromUtf8(mime.data(), qsizetype(mime.size()))).inherits("text/plain");
}

const MimeContentTypes& MimeContentTypes::instance() {
    static const MimeContentTypes types;
    return types;
}

}  // namespace platform
