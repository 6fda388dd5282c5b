#include "platform/qt/DocumentOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {
namespace {

class DesktopOpener final : public DocumentOpener {
public:
    bool open(const std::string& path) override {
        // A file URL carries the path as data: no part of it is ever read as
        // a command or an option by the desktop's opener. The name's own
        // bytes go percent-encoded: decoded as text, a name that is not
        // UTF-8 would reach the opener as another name.
        const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
        return QDesktopServices::openUrl(QUrl::fromEncoded("file://" + encoded, QUrl::StrictMode));
    }
    bool openUrl(const std::string& url) override {
        const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
        // Only links the desktop hands to a browser or a mail program.
        const QString scheme = u.scheme();
        if (!u.isValid() || (scheme != "https" && scheme != "http" && scheme != "mailto")) return false;
        return QDesktopServices::openUrl(u);
    }
};

DesktopOpener g_desktop;
DocumentOpener* g_current = &g_desktop;

}  // namespace

DocumentOpener& documentOpener() { return *g_current; }
void setDocumentOpener(DocumentOpener* o) { g_current = o ? o : &g_desktop; }

}  // namespace platform
