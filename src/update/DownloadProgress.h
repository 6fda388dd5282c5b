#pragma once
// What the download window's bar and text show for one progress report.
#include <QString>
#include <QtGlobal>

namespace update {

struct DownloadProgress {
    // 0 makes the bar indeterminate (no length announced).
    int maximum = 0;
    // Meaningful only with a length: the bar's value and the amounts text.
    int value = 0;
    QString text;
    bool hasLength = false;

    static DownloadProgress For(qint64 bytesReceived, qint64 totalBytes);
    // A number as the pattern "##.##" shows it: at most two decimals, no
    // trailing zeros, no dangling point, "." whatever the locale.
    static QString format2(double value);
};

}  // namespace update
