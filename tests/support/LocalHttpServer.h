#pragma once
// A small HTTP server on 127.0.0.1 inside the test process: each path
// answers a fixed status and body, with or without a length, with a length
// other than the body's, cut short, dripped slowly, stalled, or not at all. It runs on the thread's event loop, which
// the client's waits keep turning.
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <memory>
#include <vector>

class LocalHttpServer {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        bool announceLength = true;
        // Announces the whole length but sends only this many bytes, then closes.
        qint64 cutAfter = -1;
        // Reads the request and never answers.
        bool hang = false;
        // Sent as the Location header (with a 3xx status, a redirect).
        QByteArray location = {};
        // Announces this length instead of the body's: larger, the body stops
        // short of it; smaller, the body runs on past it.
        qint64 announcedLength = -1;
        // After the body the connection stays open and silent: a stalled
        // server rather than one that hung up.
        bool keepOpen = false;
        // Sends the body in ten pieces, one every this many milliseconds.
        int dripMs = 0;
        // Sends the body in chunks of 64 KiB ("Transfer-Encoding: chunked"),
        // the length header too when one is announced.
        bool chunked = false;
    };

    // Any 127.x.y.z address is this machine: a second server on another one
    // stands for another host.
    explicit LocalHttpServer(const QHostAddress& address = QHostAddress::LocalHost) {
        server_.listen(address, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                sockets_.push_back(s);
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    buffer->clear();
                    answer(s, first.size() >= 2 ? first[1] : QByteArray());
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    // The client went away before this side was done.
                    if (!s->property("finished").toBool()) ++dropped_[s->property("path").toByteArray()];
                    s->deleteLater();
                });
            }
        });
    }
    ~LocalHttpServer() {
        for (auto& s : sockets_)
            if (s) s->abort();
    }

    QUrl base() const {
        return QUrl(QString("http://%1:%2").arg(server_.serverAddress().toString()).arg(server_.serverPort()));
    }
    void route(const QByteArray& path, Route r) { routes_[path] = std::move(r); }
    int hits(const QByteArray& path) const { return hits_.value(path); }
    // Connections for the path that the client closed while the answer was
    // still going on (or had not begun).
    int dropped(const QByteArray& path) const { return dropped_.value(path); }

private:
    void answer(QTcpSocket* s, const QByteArray& path) {
        ++hits_[path];
        s->setProperty("path", path);
        if (!routes_.contains(path)) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot found");
            finish(s);
            return;
        }
        const Route& r = routes_[path];
        if (r.hang) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nConnection: close\r\n";
        if (!r.location.isEmpty()) head += "Location: " + r.location + "\r\n";
        if (r.announceLength)
            head +=
                "Content-Length: " + QByteArray::number(r.announcedLength >= 0 ? r.announcedLength : r.body.size()) +
                "\r\n";
        if (r.chunked) head += "Transfer-Encoding: chunked\r\n";
        s->write(head + "\r\n");
        QByteArray body = r.cutAfter >= 0 ? r.body.left(r.cutAfter) : r.body;
        if (r.chunked) {
            QByteArray framed;
            for (qsizetype at = 0; at < body.size(); at += 65536) {
                const QByteArray piece = body.mid(at, 65536);
                framed += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            body = framed + "0\r\n\r\n";
        }
        if (r.dripMs > 0) return drip(s, body, r.dripMs, r.keepOpen);
        s->write(body);
        if (!r.keepOpen) finish(s);
    }

    void drip(QTcpSocket* s, const QByteArray& body, int everyMs, bool keepOpen) {
        const qsizetype piece = std::max<qsizetype>(1, (body.size() + 9) / 10);
        auto* timer = new QTimer(s);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, s, [this, s, timer, body, piece, sent, keepOpen] {
            s->write(body.mid(*sent, piece));
            *sent += piece;
            if (*sent < body.size()) return;
            timer->stop();
            if (!keepOpen) finish(s);
        });
        timer->start(everyMs);
    }

    void finish(QTcpSocket* s) {
        s->setProperty("finished", true);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    std::vector<QPointer<QTcpSocket>> sockets_;
    QMap<QByteArray, Route> routes_;
    QMap<QByteArray, int> hits_;
    QMap<QByteArray, int> dropped_;
};
