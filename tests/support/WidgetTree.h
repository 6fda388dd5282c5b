#pragma once
// What a window builds, written as text: one line per control, indented by
// its depth, with its class, name, place, texts and every setting that shows
// or changes what the user can do. Tests compare it with a recorded copy in
// their data folder, so that rebuilding a window some other way cannot move,
// rename or retext one of its controls unnoticed.
//
// A control whose contents come from the machine (the installed fonts, the
// build's date) is named in `machineFilled`: its contents are not written.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QToolButton>
#include <QWidget>

#include <set>
#include <string>

namespace widgettree {

inline QString flagsOf(const QWidget* w) {
    QStringList f;
    if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden()) f << "hidden";
    if (w->testAttribute(Qt::WA_Disabled)) f << "disabled";
    return f.join(' ');
}

inline QString fontOf(const QWidget* w) {
    const QFont f = w->font();
    QString s = f.pixelSize() > 0 ? QString("%1px").arg(f.pixelSize()) : QString("%1pt").arg(f.pointSizeF());
    if (f.bold()) s += " bold";
    if (f.italic()) s += " italic";
    return s;
}

inline QString quoted(const QString& s) { return '"' + s + '"'; }

inline void describe(const QWidget* w, const std::set<QString>& machineFilled, int depth, QTextStream& out) {
    const bool fromMachine = machineFilled.count(w->objectName()) > 0;
    QStringList parts;
    parts << QString(w->metaObject()->className());
    if (!w->objectName().isEmpty()) parts << "name=" + w->objectName();
    const QRect g = w->geometry();
    parts << QString("at=%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    parts << "font=" + fontOf(w);
    const QString flags = flagsOf(w);
    if (!flags.isEmpty()) parts << "state=" + flags;
    if (!w->toolTip().isEmpty()) parts << "tip=" + quoted(w->toolTip());
    parts << QString("focus=%1").arg(int(w->focusPolicy()));
    const QVariant index = w->property("index");
    if (index.isValid()) parts << "index=" + index.toString();

    if (auto* l = qobject_cast<const QLabel*>(w)) {
        parts << "text=" + (fromMachine ? QString("<machine>") : quoted(l->text()));
        parts << QString("align=0x%1").arg(int(l->alignment()), 0, 16);
        if (l->wordWrap()) parts << "wrap";
        parts << QString("format=%1").arg(int(l->textFormat()));
        parts << QString("interaction=%1").arg(int(l->textInteractionFlags()));
        parts << "ink=" + l->palette().color(QPalette::WindowText).name();
        if (l->foregroundRole() != QPalette::WindowText) parts << QString("role=%1").arg(int(l->foregroundRole()));
        if (!l->pixmap().isNull()) parts << QString("picture=%1x%2").arg(l->pixmap().width()).arg(l->pixmap().height());
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        parts << "text=" + quoted(b->text());
        if (b->isCheckable()) parts << QString("checked=%1").arg(b->isChecked());
        if (!b->icon().isNull()) parts << "icon";
    }
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        parts << QString("default=%1 autoDefault=%2").arg(b->isDefault()).arg(b->autoDefault());
    }
    if (auto* b = qobject_cast<const QToolButton*>(w)) {
        parts << QString("popup=%1 menu=%2").arg(int(b->popupMode())).arg(b->menu() != nullptr);
        if (b->menu()) {
            QStringList rows;
            for (const QAction* a : b->menu()->actions()) rows << quoted(a->text());
            parts << "rows=" + rows.join(',');
        }
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        parts << "text=" + quoted(e->text());
        parts << QString("echo=%1 max=%2 validator=%3 align=0x%4")
                     .arg(int(e->echoMode()))
                     .arg(e->maxLength())
                     .arg(e->validator() != nullptr)
                     .arg(int(e->alignment()), 0, 16);
    }
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        if (fromMachine) {
            parts << "rows=<machine>";
        } else {
            QStringList rows;
            for (int i = 0; i < c->count(); ++i) rows << quoted(c->itemText(i));
            parts << "rows=" + rows.join(',');
            parts << QString("current=%1").arg(c->currentIndex());
        }
        parts << QString("editable=%1").arg(c->isEditable());
        if (c->isEditable()) {
            parts << QString("completer=%1 insert=%2").arg(c->completer() != nullptr).arg(int(c->insertPolicy()));
        }
    }
    if (auto* gb = qobject_cast<const QGroupBox*>(w)) parts << "title=" + quoted(gb->title());
    if (auto* p = qobject_cast<const QProgressBar*>(w)) {
        parts << QString("range=%1..%2 value=%3 textShown=%4")
                     .arg(p->minimum())
                     .arg(p->maximum())
                     .arg(p->value())
                     .arg(p->isTextVisible());
    }
    if (auto* lw = qobject_cast<const QListWidget*>(w)) {
        parts << QString("rows=%1 selection=%2 drag=%3 drop=%4 hbar=%5 vbar=%6")
                     .arg(lw->count())
                     .arg(int(lw->selectionMode()))
                     .arg(int(lw->dragDropMode()))
                     .arg(int(lw->defaultDropAction()))
                     .arg(int(lw->horizontalScrollBarPolicy()))
                     .arg(int(lw->verticalScrollBarPolicy()));
    }
    if (auto* t = qobject_cast<const QTabWidget*>(w)) parts << QString("current=%1").arg(t->currentIndex());
    if (auto* fr = qobject_cast<const QFrame*>(w)) {
        if (!qobject_cast<const QLabel*>(w)) parts << QString("frame=%1").arg(int(fr->frameShape()));
    }
    out << QString(depth * 2, ' ') << parts.join(' ') << '\n';

    if (auto* t = qobject_cast<const QTabWidget*>(w)) {
        for (int i = 0; i < t->count(); ++i) {
            out << QString((depth + 1) * 2, ' ') << "tab " << quoted(t->tabText(i)) << '\n';
            for (const QWidget* c : t->widget(i)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!c->isWindow()) describe(c, machineFilled, depth + 2, out);
            }
        }
        return;
    }
    // What a compound control makes of itself is Qt's, not the window's.
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
        qobject_cast<const QLineEdit*>(w) || qobject_cast<const QProgressBar*>(w) ||
        qobject_cast<const QAbstractButton*>(w))
        return;
    for (const QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!c->isWindow()) describe(c, machineFilled, depth + 1, out);
    }
}

// The whole tree under `root`, `root` included.
inline std::string dump(const QWidget* root, const std::set<QString>& machineFilled = {}) {
    QString text;
    QTextStream out(&text);
    describe(root, machineFilled, 0, out);
    out.flush();
    return text.toStdString();
}

// The font family Qt draws the window's texts in, as a record's key:
// "NotoSans" for Noto Sans.
inline QString drawnFamily() { return QFontInfo(QApplication::font()).family().remove(' '); }

// The recorded tree of `file` in the test's data folder. A label grows to
// its font's line where a desktop's font needs more than the table gives
// (ControlPlacement), so the places differ by font: `file` holds the tree in
// DejaVu Sans, and `file.<Family>` the tree in a family where it differs
// (the family Qt draws with: the machine's own, or the font set the test
// runs under). With VANTOREL_RECORD_TREES set, `actual` is written there
// instead, to record a window once its look was checked by eye; the
// comparison then fails, so that a recording run never passes for a check.
inline std::string recorded(const std::string& dataFolder, const std::string& file, const std::string& actual) {
    const QString base = QString::fromStdString(dataFolder + "/" + file);
    const QString family = drawnFamily();
    const QString own = family == "DejaVuSans" ? base : base + "." + family;
    auto read = [](const QString& path, std::string& text) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) return false;
        text = in.readAll().toStdString();
        return true;
    };
    if (qEnvironmentVariableIsSet("VANTOREL_RECORD_TREES")) {
        std::string inBase;
        if (own != base && read(base, inBase) && inBase == actual) {
            QFile::remove(own);
        } else {
            QFile out(own);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(actual.data(), qint64(actual.size()));
        }
        return "<recorded just now: run again without VANTOREL_RECORD_TREES>";
    }
    std::string text;
    if (read(own, text) || read(base, text)) return text;
    return "<no recorded tree at " + base.toStdString() + ">";
}

}  // namespace widgettree
