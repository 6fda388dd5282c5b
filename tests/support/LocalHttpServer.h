#pragma once
// A small HTTP server on 127.0.0.1 inside the test process: each path
// answers a fixed status and body, with or without a length, cut short, or
// not at all. It runs on the thread's event loop, which the client's waits
// keep turning.
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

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
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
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

private:
    void answer(QTcpSocket* s, const QByteArray& path) {
        ++hits_[path];
        if (!routes_.contains(path)) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot found");
            s->disconnectFromHost();
            return;
        }
        const Route& r = routes_[path];
        if (r.hang) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nConnection: close\r\n";
        if (!r.location.isEmpty()) head += "Location: " + r.location + "\r\n";
        if (r.announceLength) head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        s->write(head + "\r\n");
        s->write(r.cutAfter >= 0 ? r.body.left(r.cutAfter) : r.body);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    std::vector<QPointer<QTcpSocket>> sockets_;
    QMap<QByteArray, Route> routes_;
    QMap<QByteArray, int> hits_;
};
