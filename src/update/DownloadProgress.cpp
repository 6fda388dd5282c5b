/*
 * Turns one download report into the bar's range, its value and an amounts text; a total of zero
 * or less leaves the bar indeterminate.
 */
#include "update/DownloadProgress.h"

namespace update {

DownloadProgress DownloadProgress::For(qint64 bytesReceived, qint64 totalBytes) {
    DownloadProgress p;
    if (totalBytes <= 0) return p;
    p.hasLength = true;
    p.maximum = 100;
    const qint64 received = qBound<qint64>(0, bytesReceived, totalBytes);
    // Integer arithmetic: exact truncation, and no overflow below 2^56 bytes.
    p.value = static_cast<int>(received * 100 / totalBytes);
    // Example: 1,500,000 of 3,000,000 bytes gives value 50 and the text "1.5 / 3 Mb".
    p.text = format2(static_cast<double>(bytesReceived) / 1000000.0) + " / " +
             format2(static_cast<double>(totalBytes) / 1000000.0) + " Mb";
    return p;
}

QString DownloadProgress::format2(double value) {
    QString s = QString::number(value, 'f', 2);
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
    // A small negative such as -0.001 prints as "-0.00", is trimmed to "-0" and is shown as "0".
    return s == "-0" ? "0" : s;
}

}  // namespace update
