#include "search/SpotlightWindow.h"

#include "app/Pictures.h"
#include "platform/qt/Alerts.h"
#include "search/ParenLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace search {

namespace {

QPointer<SpotlightWindow> g_sheet;

const QStringList kAttributes = {"Name", "Size", "Content", "Type", "Creator"};
const QStringList kOperators = {"=", "<", ">", "[…", "…]", "[…]"};
const QStringList kDateAttributes = {"Creation", "Modification", "Last use"};
const QStringList kDateOperators = {"=", ">", "<"};
const QStringList kDateWords = {"Today", "Yesterday", "This week", "This month", "This year"};

// Tops of the rows inside the sheet; the controls of a row share one line.
constexpr int kRowTop[4] = {101, 136, 170, 266};

QComboBox* popup(QWidget* parent, const QStringList& items, const QString& name, int left, int top, int width) {
    auto* c = new QComboBox(parent);
    c->addItems(items);
    c->setObjectName(name);
    c->setGeometry(left, top, width, 22);
    return c;
}

}  // namespace

SpotlightWindow* SpotlightWindow::instance(QWidget* parent) {
    if (!g_sheet) {
        g_sheet = new SpotlightWindow(parent);
        g_sheet->Event_Open();
    }
    return g_sheet;
}

SpotlightWindow* SpotlightWindow::existing() { return g_sheet; }

SpotlightWindow::SpotlightWindow(QWidget* parent) : QDialog(parent, Qt::Sheet | Qt::Dialog) {
    setObjectName("SpotlightWindow");
    setWindowTitle("Untitled");
    setFixedSize(658, 427);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    buildControls();
}

void SpotlightWindow::buildControls() {
    StaticText1 = new QLabel("Searching for…", this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setGeometry(20, 14, 110, 20);
    QFont bold = StaticText1->font();
    bold.setBold(true);
    StaticText1->setFont(bold);

    MyPict = new QLabel(this);
    MyPict->setObjectName("MyPict");
    MyPict->setGeometry(574, 14, 64, 64);
    if (auto p = app::res::Spotlight()) MyPict->setPixmap(p->Pixmap());

    QFont small = font();
    small.setPointSize(10);
    auto* group1 = new QGroupBox("Description", this);
    group1->setObjectName("GroupBox1");
    group1->setGeometry(20, 65, 542, 149);
    group1->setFont(small);
    auto* group2 = new QGroupBox("Date", this);
    group2->setObjectName("GroupBox2");
    group2->setGeometry(20, 226, 542, 86);
    group2->setFont(small);
    group1->lower();
    group2->lower();

    for (int i = 0; i < 4; ++i) {
        const int top = kRowTop[i];
        ActCB[i] = new QCheckBox(this);
        ActCB[i]->setObjectName(QString("ActCB%1").arg(i));
        ActCB[i]->setGeometry(35, top, 22, 22);
        connect(ActCB[i], &QCheckBox::toggled, this, [this, i] { ActCB_Action(i); });

        if (i > 0) LinkMenu[i] = popup(this, {"And", "Or"}, QString("LinkMenu%1").arg(i), 69, top, 69);

        ParIn[i] = new ParenLabel("(", this);
        ParIn[i]->setObjectName(QString("ParIn%1").arg(i));
        ParIn[i]->setGeometry(156, top - 4, 25, 30);
        ParIn[i]->onMouseDown = [this, i](int x, int y) { return ParIn_MouseDown(i, x, y); };

        TypeMenu[i] = popup(this, i < 3 ? kAttributes : kDateAttributes, QString("TypeMenu%1").arg(i), 185, top, 96);
        CondMenu[i] = popup(this, i < 3 ? kOperators : kDateOperators, QString("CondMenu%1").arg(i), 292, top, 60);

        if (i < 3) {
            LabelEdit[i] = new QLineEdit(this);
            LabelEdit[i]->setObjectName(QString("LabelEdit%1").arg(i));
            LabelEdit[i]->setGeometry(370, top, 150, 22);
        } else {
            LabelDateEDit = new QComboBox(this);
            LabelDateEDit->setObjectName("LabelDateEDit");
            LabelDateEDit->setEditable(true);
            LabelDateEDit->setCompleter(nullptr);
            LabelDateEDit->setInsertPolicy(QComboBox::NoInsert);
            LabelDateEDit->addItems(kDateWords);
            LabelDateEDit->setCurrentIndex(0);
            LabelDateEDit->setGeometry(370, top, 150, 22);
        }

        ParOut[i] = new ParenLabel(")", this);
        ParOut[i]->setObjectName(QString("ParOut%1").arg(i));
        ParOut[i]->setGeometry(526, top - 4, 25, 30);
        ParOut[i]->onMouseDown = [this, i](int x, int y) { return ParOut_MouseDown(i, x, y); };
    }
    // Row 0 has no closing parenthesis and the date row no opening one; the
    // labels exist so that every row has both.
    ParOut[0]->setVisible(false);
    ParIn[3]->setVisible(false);

    InvisibleMenu = popup(this, {"Visible items", "Invisible items", "Visible and invisible items"}, "InvisibleMenu",
                          20, 324, 217);
    CaseCB = new QCheckBox("Case insensitive", this);
    CaseCB->setObjectName("CaseCB");
    CaseCB->setGeometry(418, 324, 133, 22);
    CaseCB->setChecked(true);

    ExitBtn[0] = new QPushButton("Cancel", this);
    ExitBtn[0]->setGeometry(35, 387, 80, 20);
    ExitBtn[0]->setAutoDefault(false);
    ExitBtn[1] = new QPushButton("OK", this);
    ExitBtn[1]->setGeometry(434, 387, 80, 20);
    ExitBtn[1]->setDefault(true);
    for (int i = 0; i < 2; ++i) {
        ExitBtn[i]->setObjectName(QString("ExitBtn%1").arg(i));
        connect(ExitBtn[i], &QPushButton::clicked, this, [this, i] { ExitBtn_Action(i); });
    }

    // The first state of the layout, set without running the handlers.
    const QSignalBlocker b0(ActCB[0]);
    ActCB[0]->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(ActCB[2]), static_cast<QWidget*>(LinkMenu[1]),
                       static_cast<QWidget*>(LinkMenu[2]), static_cast<QWidget*>(LinkMenu[3]),
                       static_cast<QWidget*>(ParIn[1]), static_cast<QWidget*>(ParIn[2]), static_cast<QWidget*>(ParIn[3]),
                       static_cast<QWidget*>(TypeMenu[1]), static_cast<QWidget*>(TypeMenu[2]),
                       static_cast<QWidget*>(TypeMenu[3]), static_cast<QWidget*>(CondMenu[1]),
                       static_cast<QWidget*>(CondMenu[2]), static_cast<QWidget*>(CondMenu[3]),
                       static_cast<QWidget*>(LabelEdit[1]), static_cast<QWidget*>(LabelEdit[2]),
                       static_cast<QWidget*>(LabelDateEDit), static_cast<QWidget*>(ParOut[1]),
                       static_cast<QWidget*>(ParOut[2]), static_cast<QWidget*>(ParOut[3])})
        w->setEnabled(false);
    LabelEdit[0]->setFocus();
}

void SpotlightWindow::Event_Open() {
    ArrayParIn.fill(false);
    ArrayParOut.fill(false);
}

void SpotlightWindow::ActCB_Action(int i) {
    const bool v = ActCB[i]->isChecked();
    if (i == 0 || i == 1) ActCB[i + 1]->setEnabled(v);
    if (LinkMenu[i]) LinkMenu[i]->setEnabled(v);
    TypeMenu[i]->setEnabled(v);
    CondMenu[i]->setEnabled(v);
    if (i < 3) LabelEdit[i]->setEnabled(v);
    else LabelDateEDit->setEnabled(v);
    ParIn[i]->setEnabled(v);
    ParOut[i]->setEnabled(v);
}

bool SpotlightWindow::ParIn_MouseDown(int i, int, int) {
    ArrayParIn[i] = !ArrayParIn[i];
    ParIn[i]->setOn(ArrayParIn[i]);
    return false;
}

bool SpotlightWindow::ParOut_MouseDown(int i, int, int) {
    ArrayParOut[i] = !ArrayParOut[i];
    ParOut[i]->setOn(ArrayParOut[i]);
    return false;
}

void SpotlightWindow::ExitBtn_Action(int index) {
    if (index == 1) {
        int opened = 0, closed = 0;
        for (int k = 0; k < 4; ++k) {
            opened += ArrayParIn[k];
            closed += ArrayParOut[k];
        }
        if (opened != closed) {
            platform::Beep();
            platform::MsgBox("Parentheses error !");
            return;
        }
        Validate = true;
        hide();
        return;
    }
    Validate = false;
    hide();
}

void SpotlightWindow::ShowModal() { exec(); }

void SpotlightWindow::Close() {
    if (g_sheet == this) g_sheet = nullptr;
    hide();
    deleteLater();
}

SearchCriteria SpotlightWindow::criteria() const {
    SearchCriteria c;
    for (int r = 0; r < 3; ++r) {
        auto& row = c.rows[std::size_t(r)];
        row.value = LabelEdit[r]->text();
        row.attribute = TypeMenu[r]->currentIndex();
        row.op = CondMenu[r]->currentIndex();
        row.ticked = ActCB[r]->isChecked();
        row.link = LinkMenu[r] ? LinkMenu[r]->currentIndex() : 0;
        row.parIn = ArrayParIn[r];
        row.parOut = r > 0 && ArrayParOut[r];
    }
    c.caseInsensitive = CaseCB->isChecked();
    c.dateTicked = ActCB[3]->isChecked();
    c.dateLink = LinkMenu[3]->currentIndex();
    c.dateAttribute = TypeMenu[3]->currentIndex();
    c.dateOp = CondMenu[3]->currentText();
    c.dateValue = LabelDateEDit->currentText();
    c.dateParOut = ArrayParOut[3];
    c.visibility = InvisibleMenu->currentIndex();
    return c;
}

} // namespace search
