/*
 * Turns a menu shortcut, modifiers and a key joined by '+', into a Qt key sequence; an empty or
 * unknown key gives an empty sequence.
 */
#include "platform/qt/KeyShortcut.h"

#include <QString>
#include <QStringList>

namespace platform {

QKeySequence keySequenceFor(std::string_view shortcut) {
    if (shortcut.empty()) return {};
    const QString text = QString::fromUtf8(shortcut.data(), qsizetype(shortcut.size()));
    if (text == QLatin1String("Help")) return QKeySequence(Qt::Key_F1);
    const QStringList parts = text.split('+');
    bool cmd = false, shift = false, option = false;
    // Every part before the last is a modifier, and an unknown one is skipped: "Cmd+Option+DEL"
    // sets cmd and option, then DEL gives Ctrl+Alt+Delete.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == QLatin1String("Cmd")) cmd = true;
        else if (parts[i] == QLatin1String("Shift"))
            shift = true;
        else if (parts[i] == QLatin1String("Option"))
            option = true;
    }
    const QString key = parts.constLast();
    int code = 0;
    // A longer key name other than DEL, such as "F2", gives no shortcut.
    if (key == QLatin1String("DEL")) code = Qt::Key_Delete;
    else if (key.size() == 1)
        code = QKeySequence(key.toUpper())[0].key();
    else
        return {};
    Qt::KeyboardModifiers mods;
    if (cmd) mods |= Qt::ControlModifier;
    if (shift) mods |= Qt::ShiftModifier;
    if (option) mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(code)));
}

}  // namespace platform
