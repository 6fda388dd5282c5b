// What the desktop's opener is handed for a file: the name's own bytes.
#include "platform/qt/DocumentOpener.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the desktop's handler of file links.
class FileLinks : public QObject {
    Q_OBJECT
public:
    std::vector<QByteArray> received;
public slots:
    void handle(const QUrl& url) { received.push_back(url.toEncoded()); }
};

TEST(DocumentOpener, AFileGoesToTheOpenerByItsOwnBytes) {
    FileLinks links;
    QDesktopServices::setUrlHandler("file", &links, "handle");
    struct Unset {
        ~Unset() { QDesktopServices::unsetUrlHandler("file"); }
    } unset;
    const struct {
        std::string path;
        QByteArray url;
    } cases[] = {
        {"/tmp/bad\xFFutf8", "file:///tmp/bad%FFutf8"},
        {"/tmp/caf\xC3\xA9 #1?.txt", "file:///tmp/caf%C3%A9%20%231%3F.txt"},
        {"/tmp/100%", "file:///tmp/100%25"},
    };
    for (const auto& c : cases) {
        links.received.clear();
        EXPECT_TRUE(platform::documentOpener().open(c.path));
        ASSERT_EQ(links.received.size(), 1u);
        EXPECT_EQ(links.received[0], c.url) << c.path;
        // Decoded back, the link names the very bytes of the file.
        EXPECT_EQ(QByteArray::fromPercentEncoding(links.received[0].mid(7)).toStdString(), c.path);
    }
}

} // namespace

#include "test_DocumentOpener.moc"
