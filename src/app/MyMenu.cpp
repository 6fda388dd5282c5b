/*
 * Builds the program's menus once, as a singleton made on first use: each title, submenu, item and
 * separator is registered by name, so other code reaches it through item() or menu(), and the
 * title menus stay owned here until installOn adds them to a bar. The Edit items act on a text
 * field chosen through EditFieldChoice: focus changes feed it, a floating panel's field stays the
 * target while the menu bar is reached, and an application-wide event filter gives that field up
 * when the main window is pressed. Each change of target, text, selection or clipboard recomputes
 * the items' enabled state through EditCommands.
 */
#include "app/MyMenu.h"

#include "app/EditCommands.h"
#include "app/EditFieldChoice.h"
#include "platform/qt/KeyShortcut.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <optional>
#include <string_view>

namespace app {

namespace {
MyMenu* g_instance = nullptr;

// Ctrl+Alt+Delete belongs to the desktop, so the Delete item's
// Command+Option+Delete is Shift+Delete here.
QKeySequence menuKeys(std::string_view shortcut) {
    // Compared as exact text, so only this spelling is remapped; every other text goes to
    // keySequenceFor unchanged.
    if (shortcut == "Cmd+Option+DEL") return QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Delete));
    return platform::keySequenceFor(shortcut);
}
}  // namespace

// Created and built on the first call; later calls return the same object until destroy.
MyMenu& MyMenu::instance() {
    if (!g_instance) {
        g_instance = new MyMenu;
        g_instance->Constructor();
    }
    return *g_instance;
}

// Resetting the pointer lets a later instance() build a fresh set of menus.
void MyMenu::destroy() {
    delete g_instance;
    g_instance = nullptr;
}

MyMenu::MyMenu() = default;

// Only the title menus are in menus_; submenus and items have a menu as QObject parent and are
// deleted with it.
MyMenu::~MyMenu() { qDeleteAll(menus_); }

// wireEditItems must come last: it looks up the Edit items and the Edit menu by name, which
// Untitled1 registers.
void MyMenu::Constructor() {
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
    wireEditItems();
}

// The name is both the object name and the lookup key; a repeated name would replace the earlier
// entry in items_ but appear twice in order_.
void MyMenu::registerEntry(const QString& name, QAction* a) {
    a->setObjectName(name);
    items_.insert(name, a);
    order_.append(name);
}

// A title menu has no parent, so it is kept in menus_ for installOn and the destructor; its
// menuAction is what is registered under the name.
QMenu* MyMenu::addMenuTitle(const QString& name, const QString& text) {
    auto* m = new QMenu(text);
    m->setObjectName(name);
    registerEntry(name, m->menuAction());
    submenus_.insert(name, m);
    menus_.append(m);
    return m;
}

// Owned by its parent menu, and reachable both as an entry through item() and as a menu through
// menu().
QMenu* MyMenu::addSubmenu(QMenu* parent, const QString& name, const QString& text) {
    auto* m = new QMenu(text, parent);
    m->setObjectName(name);
    parent->addMenu(m);
    registerEntry(name, m->menuAction());
    submenus_.insert(name, m);
    return m;
}

// The action's parent is the menu that shows it, which therefore owns it.
QAction* MyMenu::addItem(QMenu* parent, const QString& name, const QString& text, const char* shortcut) {
    auto* a = new QAction(text, parent);
    a->setShortcut(menuKeys(shortcut));
    parent->addAction(a);
    registerEntry(name, a);
    return a;
}

QAction* MyMenu::addSeparator(QMenu* parent, const QString& name) {
    QAction* a = parent->addSeparator();
    registerEntry(name, a);
    return a;
}

void MyMenu::Untitled0() {
    QMenu* file = addMenuTitle("FileMenu", "File");
    QMenu* open = addSubmenu(file, "FileOpen", "Open…");
    addItem(open, "FileOpenRoot", "Roots", "Cmd+R");
    addItem(open, "FileOpenFolder", "Folder…", "Cmd+O");
    addSeparator(file, "UntitledSeparator");
    // Qt may move items with these roles into the platform's application menu where one exists.
    QAction* quit = addItem(file, "FileQuit", "Quitter", "Cmd+Q");
    quit->setMenuRole(QAction::QuitRole);
    addItem(file, "AppleAbout", "About…", "")->setMenuRole(QAction::AboutRole);
    addItem(file, "AppleUpdate", "Update…", "")->setMenuRole(QAction::ApplicationSpecificRole);
    addItem(file, "ApplePrefs", "Preferences…", "Cmd+,")->setMenuRole(QAction::PreferencesRole);
}

void MyMenu::Untitled1() {
    QMenu* edit = addMenuTitle("EditMenu", "Edit");
    addItem(edit, "EditUndo", "Undo", "Cmd+Z");
    addSeparator(edit, "UntitledMenu1");
    addItem(edit, "EditCut", "Cut", "Cmd+X");
    addItem(edit, "EditCopy", "Copy", "Cmd+C");
    addItem(edit, "EditPaste", "Paste", "Cmd+V");
    // Acts through del() or removeSelectedText, so the removed text never reaches the clipboard.
    addItem(edit, "EditClear", "Delete", "");
    addSeparator(edit, "UntitledMenu0");
    addItem(edit, "EditSelectAll", "Select All", "Cmd+A");
}

void MyMenu::Untitled2() {
    QMenu* functions = addMenuTitle("OptionMenu", "Functions");
    addItem(functions, "OptionInfos", "Show informations…", "Cmd+I");
    addItem(functions, "OptionHexa", "Show hexadecimal…", "Cmd+H");
    addSeparator(functions, "UntitledSeparator2");
    addItem(functions, "OptionFind", "Find…", "Cmd+F");
    addItem(functions, "OptionDuplicate", "Duplicate", "Cmd+D");
    addItem(functions, "OptionDuplicateDesktop", "Duplicate on desktop", "Cmd+Shift+D");
    addItem(functions, "OptionSaveHexa", "Save hexadecimal…", "Cmd+S");
    // menuKeys turns this text into Shift+Delete.
    addItem(functions, "OptionDelete", "Delete…", "Cmd+Option+DEL");
    addSeparator(functions, "UntitledSeparator0");
    // Created empty; OptionLaunch() hands it to the code that fills it.
    addSubmenu(functions, "OptionLaunch", "Launch");
    addSeparator(functions, "UntitledSeparator1");
    addItem(functions, "OptionFinder", "Restart File Manager", "Cmd+Shift+R");
}

void MyMenu::Untitled3() {
    QMenu* contacts = addMenuTitle("MenuContacts", "Contacts");
    addItem(contacts, "ContactMail", "Mailing to author…", "");
    addItem(contacts, "ContactSite", "Stelvana…", "");
}

void MyMenu::Untitled4() {
    QMenu* help = addMenuTitle("MenuHelp", "Help");
    addItem(help, "HelpGuide", "User guide", "Help");
}

namespace {

// The text field that has the focus: a line edit, a text area, or the line
// edit of a spin box or an editable combo box, which take the focus for it.
QWidget* focusedTextField() {
    QWidget* w = QApplication::focusWidget();
    // A spin box keeps the focus itself, so its inner line edit is found as a child; a combo box
    // has one only when editable.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->findChild<QLineEdit*>();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable() ? combo->lineEdit() : nullptr;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) return w;
    return nullptr;
}

template <typename Area>
EditField areaState(const Area* e) {
    const QTextCursor c = e->textCursor();
    // characterCount includes the document's final paragraph separator: "abc" counts 4, giving
    // length 3, and is all selected when the selection spans 0 to 3.
    const int length = e->document()->characterCount() - 1;
    return {.editable = !e->isReadOnly(),
            .concealed = false,
            .hasText = length > 0,
            .hasSelection = c.hasSelection(),
            .allSelected = length > 0 && c.selectionStart() == 0 && c.selectionEnd() == length,
            .undoAvailable = e->document()->isUndoAvailable()};
}

EditFieldChoice::Window kindOf(const QWidget* window) {
    if (!window) return EditFieldChoice::Window::Other;
    // Tested before the main window test, so any tool window counts as a floating panel whatever
    // its class.
    if (window->windowType() == Qt::Tool) return EditFieldChoice::Window::FloatingPanel;
    if (qobject_cast<const QMainWindow*>(window)) return EditFieldChoice::Window::Main;
    return EditFieldChoice::Window::Other;
}

// A press that leaves the main window's menus: a click elsewhere in it, or a
// key other than a modifier, which the menus' shortcuts do not take.
bool pressInMainWindow(QObject* watched, QEvent* event) {
    // Only presses count; releases, moves and focus events leave the panel's field in place.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress) return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // Presses in any other top-level window are left to the focus tracking.
    if (!qobject_cast<QMainWindow*>(w->window())) return false;
    // Walking up the parents catches presses on the menu bar or an open menu, which must keep the
    // panel's field as the target.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const QMenuBar*>(p) || qobject_cast<const QMenu*>(p)) return false;
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Control:
        case Qt::Key_Shift:
        // A modifier alone is ignored, so beginning a shortcut such as Ctrl+C keeps the panel's
        // field as the target.
        case Qt::Key_Meta: return false;
        default: break;
        }
    }
    return true;
}

std::optional<EditField> fieldState(const QWidget* w) {
    // Any echo mode other than Normal counts as concealed, so Cut and Copy stay off for such a
    // field.
    if (const auto* le = qobject_cast<const QLineEdit*>(w))
        return EditField{.editable = !le->isReadOnly(),
                         .concealed = le->echoMode() != QLineEdit::Normal,
                         .hasText = !le->text().isEmpty(),
                         .hasSelection = le->hasSelectedText(),
                         .allSelected = !le->text().isEmpty() && le->selectedText() == le->text(),
                         .undoAvailable = le->isUndoAvailable()};
    if (const auto* te = qobject_cast<const QTextEdit*>(w)) return areaState(te);
    if (const auto* pe = qobject_cast<const QPlainTextEdit*>(w)) return areaState(pe);
    // Any other widget, or none, gives no field, which turns every Edit item off.
    return std::nullopt;
}

}  // namespace

// The Edit items act on whatever text field has the focus, as the desktop's
// own editing commands do; the program has no handler of its own for them.
// Each is enabled only while it would act there, and follows the focus, the
// field's text and selection and the clipboard, so its shortcut does too.
void MyMenu::wireEditItems() {
    // Each slot looks up the target when triggered, not when wired, so it acts on the field chosen
    // at that moment; QTextEdit and QPlainTextEdit share one generic operation.
    auto onFocused = [this](auto lineEditOp, auto textEditOp) {
        return [=, this] {
            QWidget* w = editField();
            if (auto* le = qobject_cast<QLineEdit*>(w)) lineEditOp(le);
            else if (auto* te = qobject_cast<QTextEdit*>(w))
                textEditOp(te);
            else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
                textEditOp(pe);
        };
    };
    connect(item("EditUndo"), &QAction::triggered, this,
            onFocused([](QLineEdit* e) { e->undo(); }, [](auto* e) { e->undo(); }));
    connect(item("EditCut"), &QAction::triggered, this,
            onFocused([](QLineEdit* e) { e->cut(); }, [](auto* e) { e->cut(); }));
    connect(item("EditCopy"), &QAction::triggered, this,
            onFocused([](QLineEdit* e) { e->copy(); }, [](auto* e) { e->copy(); }));
    connect(item("EditPaste"), &QAction::triggered, this,
            onFocused([](QLineEdit* e) { e->paste(); }, [](auto* e) { e->paste(); }));
    connect(item("EditClear"), &QAction::triggered, this,
            onFocused([](QLineEdit* e) { e->del(); }, [](auto* e) { e->textCursor().removeSelectedText(); }));
    connect(item("EditSelectAll"), &QAction::triggered, this,
            onFocused([](QLineEdit* e) { e->selectAll(); }, [](auto* e) { e->selectAll(); }));

    // Refreshing as the menu opens catches what no watched signal reports, such as a line edit's
    // undo state.
    connect(menu("EditMenu"), &QMenu::aboutToShow, this, &MyMenu::refreshEditItems);
    // Without a QApplication, focus, press and clipboard tracking are all skipped, and only the
    // menu's opening refreshes the items.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, &MyMenu::focusMoved);
        // The filter sees every event in the application; eventFilter only inspects them.
        app->installEventFilter(this);
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            connect(clipboard, &QClipboard::dataChanged, this, &MyMenu::refreshEditItems);
    }
    // Sets the first target and enabled state for whatever has the focus now.
    focusMoved();
}

void MyMenu::focusMoved() {
    // The focused field is looked up afresh; the widgets focusChanged carries are not used.
    QWidget* field = focusedTextField();
    choice_.focusMoved(field, kindOf(QApplication::activeWindow()));
    // A field in a tool window is remembered and watched for destruction, so choice_ forgets its
    // address before that address could be reused.
    if (field && field->window()->windowType() == Qt::Tool) {
        panelField_ = field;
        // A slot, not a lambda: Qt makes a unique connection only to one.
        connect(field, &QObject::destroyed, this, &MyMenu::fieldGone, Qt::UniqueConnection);
    }
    followFocus();
}

void MyMenu::fieldGone(QObject* field) { choice_.forget(field); }

bool MyMenu::eventFilter(QObject* watched, QEvent* event) {
    // Acts only while the remembered panel field is still the Edit target; a press elsewhere in
    // the main window then hands the target to what has the focus.
    if (panelField_ && choice_.field() == panelField_.data() && pressInMainWindow(watched, event)) {
        choice_.mainWindowPressed();
        followFocus();
    }
    // Returning false lets every event through unchanged.
    return false;
}

QWidget* MyMenu::editField() const {
    const void* chosen = choice_.field();
    // The chosen address becomes a widget again only when it matches the focused field or the
    // remembered panel field; any other address gives nullptr.
    if (QWidget* focused = focusedTextField(); focused && chosen == focused) return focused;
    if (panelField_ && chosen == panelField_.data()) return panelField_.data();
    return nullptr;
}

void MyMenu::followFocus() {
    // Connections to the previous target are dropped first, so only the current target's edits
    // refresh the items.
    for (const QMetaObject::Connection& c : fieldWatch_) disconnect(c);
    fieldWatch_.clear();
    QWidget* w = editField();
    // The fold expression connects each listed signal and keeps every connection for the next
    // disconnect.
    auto watch = [&](auto* field, auto... changes) {
        (fieldWatch_.append(connect(field, changes, this, &MyMenu::refreshEditItems)), ...);
    };
    if (auto* le = qobject_cast<QLineEdit*>(w)) watch(le, &QLineEdit::textChanged, &QLineEdit::selectionChanged);
    else if (auto* te = qobject_cast<QTextEdit*>(w))
        watch(te, &QTextEdit::textChanged, &QTextEdit::selectionChanged, &QTextEdit::undoAvailable);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        watch(pe, &QPlainTextEdit::textChanged, &QPlainTextEdit::selectionChanged, &QPlainTextEdit::undoAvailable);
    refreshEditItems();
}

void MyMenu::refreshEditItems() {
    // Without an application object the clipboard is not queried, and Paste stays off.
    const QClipboard* clipboard = QCoreApplication::instance() ? QGuiApplication::clipboard() : nullptr;
    const bool clipText = clipboard && !clipboard->text().isEmpty();
    // A nullptr target makes fieldState return nothing, which disables every item.
    const EditItems e = EditCommands::enabledFor(fieldState(editField()), clipText);
    item("EditUndo")->setEnabled(e.undo);
    item("EditCut")->setEnabled(e.cut);
    item("EditCopy")->setEnabled(e.copy);
    item("EditPaste")->setEnabled(e.paste);
    item("EditClear")->setEnabled(e.clear);
    item("EditSelectAll")->setEnabled(e.selectAll);
}

// An unknown name gives nullptr, so the Edit wiring depends on these names having been registered.
QAction* MyMenu::item(const QString& name) const { return items_.value(name, nullptr); }

QMenu* MyMenu::menu(const QString& name) const { return submenus_.value(name, nullptr); }

// Adds the title menus in creation order: File, Edit, Functions, Contacts, Help.
void MyMenu::installOn(QMenuBar* bar) const {
    for (QMenu* m : menus_) bar->addMenu(m);
}

// Both build the whole menu set on first use through instance().
QMenu* OptionLaunch() { return MyMenu::instance().menu("OptionLaunch"); }
QAction* OptionInfos() { return MyMenu::instance().item("OptionInfos"); }

}  // namespace app
