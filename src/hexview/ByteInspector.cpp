#include "hexview/ByteInspector.h"

#include "hexview/NumberModes.h"

namespace hexview {

namespace {
QString padded(QString t, int width) {
    while (t.size() < width) t.prepend(QLatin1Char('0'));
    return t;
}
}  // namespace

ByteInspector::Texts ByteInspector::texts(std::optional<std::int64_t> value) {
    if (!value) return {};
    const std::int64_t v = *value;
    const auto bits = static_cast<qulonglong>(v);
    return {
        padded(QString::number(bits, 2), 8),
        // Four digits, not three: a byte always shows with its leading 0.
        padded(QString::number(bits, 8), 4),
        padded(NumberModes::hex(v), 2),
        padded(NumberModes::str(v), 3),
        NumberModes::chr(v),
    };
}

}  // namespace hexview
