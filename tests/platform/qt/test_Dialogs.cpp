#include "platform/qt/Dialogs.h"

#include "platform/identity/ItemIdentity.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/ItemChooserDialog.h"
#include "platform/qt/SaveFileDialog.h"
#include "support/TextFit.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

// Texts compared in a failure, as text.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// The path of what a dialog handed back, for comparing with the one expected.
std::optional<std::string> pathOf(const std::optional<platform::ChosenEntry>& chosen) {
    if (!chosen) return std::nullopt;
    return chosen->name.empty() ? chosen->folder.path() : chosen->path();
}
std::optional<std::string> pathOf(const std::optional<platform::HeldFolder>& chosen) {
    if (!chosen) return std::nullopt;
    return chosen->path();
}

// A person at a real file dialog of type D: each step acts once the dialog
// shows a folder wholly read; a replace question is answered from `answers`.
template <class D>
struct DialogPerson {
    using Step = std::function<void(D*)>;
    std::vector<Step> steps;
    std::vector<QMessageBox::StandardButton> answers;
    std::vector<std::string> foldersSeen;
    std::vector<std::set<QString>> listed;
    std::vector<QString> questions;

    std::optional<std::string> run(const std::function<std::optional<std::string>()>& open) {
        std::size_t step = 0, answer = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* top = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(top)) {
                if (!box->isVisible()) return;
                questions.push_back(box->text());
                box->button(answer < answers.size() ? answers[answer++] : QMessageBox::No)->click();
                return;
            }
            auto* dlg = qobject_cast<D*>(top);
            if (!dlg || !dlg->isVisible() || dlg->reading() || step >= steps.size()) return;
            foldersSeen.push_back(dlg->folder().path());
            auto* view = dlg->template findChild<QListView*>("entries");
            std::set<QString> names;
            for (int r = 0; r < view->model()->rowCount(); ++r)
                names.insert(view->model()->index(r, 0).data().toString());
            listed.push_back(names);
            // Apart from this timer's run, which waits no nested loop (a
            // replace question) out.
            QTimer::singleShot(0, dlg, [dlg, act = steps[step++]] { act(dlg); });
        });
        poll.start();
        // Nobody left to act: the dialog is closed rather than left waiting.
        QTimer::singleShot(20000, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        return open();
    }
};
using SaveDialogPerson = DialogPerson<platform::SaveFileDialog>;

// The status line's sentence, read across the lines it is shown on.
QString statusOf(QDialog* d) {
    auto* status = d->findChild<QLabel*>("status");
    return status ? status->text().remove('\n') : QString("(no status line)");
}
void pressSave(platform::SaveFileDialog* d) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == "Save") b->click();
}
void typeName(platform::SaveFileDialog* d, const QString& name) {
    auto* field = d->findChild<QLineEdit*>("name");
    field->setText(name);
    QTest::keyClick(field, Qt::Key_Return);
}
void openRow(platform::SaveFileDialog* d, const QString& name) {
    auto* view = d->findChild<QListView*>("entries");
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == name) view->setCurrentIndex(view->model()->index(r, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

// The real application chooser lists folders, desktop entries and executables
// only (a plain document is not offered), walks into a folder and answers
// the application chosen; Escape answers nothing.
TEST(Dialogs, ApplicationChooserOffersFoldersAndApplicationsOnly) {
    QTemporaryDir dir;
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    std::ofstream(root + "/editor.desktop") << "[Desktop Entry]\nName=Editor\nExec=true\n";
    std::ofstream(root + "/tool") << "#!/bin/sh\n";
    ::chmod((root + "/tool").c_str(), 0755);
    std::ofstream(root + "/notes.txt") << "x";
    ::mkdir((root + "/sub").c_str(), 0755);
    std::ofstream(root + "/sub/run") << "#!/bin/sh\n";
    ::chmod((root + "/sub/run").c_str(), 0755);
    using Chooser = platform::ItemChooserDialog;
    using Person = DialogPerson<Chooser>;
    auto selectRow = [](Chooser* d, const QString& name) {
        auto* view = d->findChild<QListView*>("entries");
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (view->model()->index(r, 0).data().toString() == name) view->setCurrentIndex(view->model()->index(r, 0));
    };
    auto press = [](Chooser* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "Add") b->click();
    };
    struct Case {
        const char* what;
        std::vector<Person::Step> steps;
        std::optional<std::string> chosen;
        std::vector<std::string> folders;
    };
    const std::vector<Case> cases{
        {"escape", {[](Chooser* d) { QTest::keyClick(d, Qt::Key_Escape); }}, std::nullopt, {root}},
        {"a program", {[&](Chooser* d) { selectRow(d, "tool"); }, press}, root + "/tool", {root, root}},
        {"into a folder, then Return on a program",
         {[&](Chooser* d) { selectRow(d, "sub"); }, press,
          [&](Chooser* d) {
              selectRow(d, "run");
              QTest::keyClick(d->findChild<QListView*>("entries"), Qt::Key_Return);
          }},
         root + "/sub/run",
         {root, root, root + "/sub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Person person{c.steps, {}, {}, {}, {}};
        bool kindsShown = false;
        EXPECT_EQ(person.run([&] {
            QTimer::singleShot(0, [&] {
                auto* kinds = QApplication::activeModalWidget()->findChild<QLabel*>("kinds");
                kindsShown = kinds && kinds->text() == "Folders, desktop entries and programs";
            });
            return pathOf(platform::dialogs().chooseApplication(nullptr, "Add", "Select", root));
        }),
                  c.chosen);
        EXPECT_TRUE(kindsShown);
        EXPECT_EQ(person.foldersSeen, c.folders);
        EXPECT_FALSE(person.listed.empty());
        if (!person.listed.empty()) {
            EXPECT_EQ(person.listed.front(), (std::set<QString>{"editor.desktop", "sub", "tool"}));
        }
    }
}

// The save dialog opens on the folder it is given, lists its folders and the
// files of the kind offered, and answers the path the person chose: the
// suggested name, a typed one, in a folder walked into or out of; a file
// that exists is replaced only once the person said so; Escape answers nothing.
TEST(Dialogs, SaveDialogOpensOnTheFolderAndAnswersTheChosenPath) {
    QTemporaryDir dir;
    const std::string top = QFile::encodeName(dir.path()).toStdString();
    const std::string here = top + "/here";
    ::mkdir(here.c_str(), 0755);
    ::mkdir((here + "/sub").c_str(), 0755);
    std::ofstream(here + "/old.txt") << "kept";
    std::ofstream(here + "/caf\xE9.txt") << "kept";
    std::ofstream(here + "/other.bin") << "x";
    std::ofstream(here + "/.hidden.txt") << "x";
    using Step = SaveDialogPerson::Step;
    using B = QMessageBox;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<QMessageBox::StandardButton> answers;
        std::optional<std::string> chosen;
        std::vector<std::string> folders;
    };
    const std::vector<Case> cases{
        {"suggested name", {pressSave}, {}, here + "/Report (hexa).txt", {here}},
        {"typed name", {[](platform::SaveFileDialog* d) { typeName(d, "mine.txt"); }}, {}, here + "/mine.txt", {here}},
        {"into a subfolder",
         {[](platform::SaveFileDialog* d) { openRow(d, "sub"); }, pressSave},
         {},
         here + "/sub/Report (hexa).txt",
         {here, here + "/sub"}},
        {"typed folder name opens it",
         {[](platform::SaveFileDialog* d) { typeName(d, "sub"); },
          [](platform::SaveFileDialog* d) { typeName(d, "x.txt"); }},
         {},
         here + "/sub/x.txt",
         {here, here + "/sub"}},
        {"enclosing folder",
         {[](platform::SaveFileDialog* d) { d->findChild<QToolButton*>("enclosingFolder")->click(); }, pressSave},
         {},
         top + "/Report (hexa).txt",
         {here, top}},
        {"existing file, refused then replaced",
         {[](platform::SaveFileDialog* d) { typeName(d, "old.txt"); }, pressSave},
         {B::No, B::Yes},
         here + "/old.txt",
         {here, here}},
        {"a listed file by its row, whatever its name's bytes",
         {[](platform::SaveFileDialog* d) { openRow(d, QString("caf\\xE9.txt")); }},
         {B::Yes},
         here + "/caf\xE9.txt",
         {here}},
        // The name field reads names as every place shows them.
        {"a listed file's name typed as its row shows it",
         {[](platform::SaveFileDialog* d) { typeName(d, "caf\\xE9.txt"); }},
         {B::Yes},
         here + "/caf\xE9.txt",
         {here}},
        {"a name typed with escapes",
         {[](platform::SaveFileDialog* d) { typeName(d, "tab\\there \\\\ \\xC2\\x9C.txt"); }},
         {},
         here + "/tab\there \\ \xC2\x9C.txt",
         {here}},
        {"a backslash that starts no escape, then a name",
         {[](platform::SaveFileDialog* d) {
             typeName(d, "a\\qb.txt");
             EXPECT_TRUE(d->findChild<QLabel*>("status")->text().startsWith("This name cannot be used"));
             typeName(d, "ab.txt");
         }},
         {},
         here + "/ab.txt",
         {here}},
        {"escape",
         {[](platform::SaveFileDialog* d) { QTest::keyClick(d->findChild<QLineEdit*>("name"), Qt::Key_Escape); }},
         {},
         std::nullopt,
         {here}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveDialogPerson person{c.steps, c.answers, {}, {}, {}};
        EXPECT_EQ(person.run([&] {
            return pathOf(platform::dialogs().saveFile(nullptr, "Save",
                                                       "Save hexadecimal content into a text file\u2026", "text/plain",
                                                       "Report (hexa).txt", platform::HeldFolder::open(here)));
        }),
                  c.chosen);
        EXPECT_EQ(person.foldersSeen, c.folders);
        EXPECT_FALSE(person.listed.empty());
        if (!person.listed.empty()) {
            EXPECT_EQ(person.listed.front(), (std::set<QString>{"old.txt", QString("caf\\xE9.txt"), "sub"}));
        }
        EXPECT_EQ(person.questions.size(), c.answers.size());
        const QString name =
            platform::displayText(c.chosen ? std::filesystem::path(*c.chosen).filename().string() : "");
        for (const QString& q : person.questions) EXPECT_EQ(q, name + " already exists.\nDo you want to replace it?");
    }
    // Nothing is written by the dialog itself.
    std::ifstream kept(here + "/old.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

// A name typed with a folder before it says what is wrong with the folder:
// "sub/dump.txt" with no "sub" was said to be a "sub/dump.txt" that does
// not exist, as if a name to save under had to exist.
TEST(Dialogs, SaveDialogNamesTheFolderOfATypedPathThatIsWrong) {
    QTemporaryDir dir;
    const std::string here = QFile::encodeName(dir.path()).toStdString();
    ::mkdir((here + "/sub").c_str(), 0755);
    std::ofstream(here + "/old.txt") << "x";
    struct Case {
        const char* what;
        QString typed;
        QString said;
    };
    const std::vector<Case> cases{
        {"a folder that does not exist", "nosub/dump.txt", QString::fromUtf8("\u201cnosub\u201d does not exist.")},
        {"one deeper", "sub/nosub/dump.txt", QString::fromUtf8("\u201csub/nosub\u201d does not exist.")},
        {"a file where the folder should be", "old.txt/dump.txt",
         QString::fromUtf8("\u201cold.txt\u201d is not a folder.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString said;
        SaveDialogPerson person{{[&](platform::SaveFileDialog* d) { typeName(d, c.typed); },
                                 [&](platform::SaveFileDialog* d) {
                                     said = statusOf(d);
                                     d->reject();
                                 }},
                                {},
                                {},
                                {},
                                {}};
        EXPECT_EQ(person.run([&] {
            return pathOf(platform::dialogs().saveFile(nullptr, "Save", "Save", "text/plain", "x.txt",
                                                       platform::HeldFolder::open(here)));
        }),
                  std::nullopt);
        EXPECT_EQ(said, c.said);
    }
}

// While the save dialog lists here, another user moves here away and puts a
// link to another folder at its name; the person then names old.txt, which
// the folder listed holds, and agrees to replace it. The dialog hands back
// the folder it listed and the very file it asked about, never what the
// path leads to by then.
TEST(Dialogs, SaveDialogHandsBackTheFolderItListedAndTheFileItAskedAbout) {
    QTemporaryDir dir;
    const std::string top = QFile::encodeName(dir.path()).toStdString();
    const std::string here = top + "/here", other = top + "/other";
    ::mkdir(here.c_str(), 0755);
    ::mkdir(other.c_str(), 0755);
    std::ofstream(here + "/old.txt") << "listed";
    std::ofstream(other + "/old.txt") << "other's";
    const platform::ItemIdentity listed = platform::ItemIdentity::ofPath(here.c_str());
    const platform::ItemIdentity asked = platform::ItemIdentity::ofPath((here + "/old.txt").c_str());
    SaveDialogPerson person{{[&](platform::SaveFileDialog* d) {
                                ASSERT_EQ(::rename(here.c_str(), (top + "/moved").c_str()), 0);
                                ASSERT_EQ(::symlink(other.c_str(), here.c_str()), 0);
                                typeName(d, "old.txt");
                            }},
                            {QMessageBox::Yes},
                            {},
                            {},
                            {}};
    std::optional<platform::ChosenEntry> chosen;
    person.run([&] {
        chosen = platform::dialogs().saveFile(nullptr, "Save", "Save", "text/plain", "x.txt",
                                              platform::HeldFolder::open(here));
        return pathOf(chosen);
    });
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->folder.identity().sameItem(listed)) << "handed back another folder than the one listed";
    EXPECT_EQ(chosen->name, "old.txt");
    EXPECT_TRUE(chosen->shown.sameItem(asked)) << "handed back another file than the one asked about";
}

// The home folder for the length of a test.
class HomeFolder {
public:
    explicit HomeFolder(const std::string& home) : saved_(std::getenv("HOME") ? std::getenv("HOME") : "") {
        ::setenv("HOME", home.c_str(), 1);
    }
    ~HomeFolder() { ::setenv("HOME", saved_.c_str(), 1); }

private:
    std::string saved_;
};

using Chooser = platform::ItemChooserDialog;
using ChooserPerson = DialogPerson<Chooser>;

void pressAction(Chooser* d) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == "Select" || b->text() == "Add") b->click();
}
void selectRow(Chooser* d, const QString& name) {
    auto* view = d->findChild<QListView*>("entries");
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == name) view->setCurrentIndex(view->model()->index(r, 0));
}
// A person taking `steps`, one a turn, in the chooser of `kind` opened on
// `start`, until the last step closes it.
void takeStepsIn(Chooser::Kind kind, const std::string& start, std::vector<ChooserPerson::Step> steps) {
    ChooserPerson person{std::move(steps), {}, {}, {}, {}};
    person.run([&] {
        Chooser dlg(nullptr, kind, "Select", kind == Chooser::Kind::Folder ? "Select" : "Add",
                    platform::HeldFolder::open(start));
        dlg.exec();
        return std::nullopt;
    });
}

// Types a path in the chooser's location field and presses Return there.
void typePath(Chooser* d, const QString& path) {
    auto* field = d->findChild<QLineEdit*>("location");
    if (!field) {
        ADD_FAILURE() << "the chooser has no field to type a path in";
        d->reject();
        return;
    }
    field->setText(path);
    QTest::keyClick(field, Qt::Key_Return);
}

// A folder whose path looks like markup shows as the characters it holds:
// "<b>" in its name was taken for a tag, and the rest of the path shown bold.
TEST(Dialogs, SaveDialogShowsAFolderThatLooksLikeMarkupAsItIs) {
    QTemporaryDir dir;
    const std::string here = QFile::encodeName(dir.path()).toStdString() + "/<b>here";
    ::mkdir(here.c_str(), 0755);
    QString shown;
    bool markup = true;
    SaveDialogPerson person{{[&](platform::SaveFileDialog* d) {
                                const auto* where = d->findChild<QLabel*>("folder");
                                shown = where->text();
                                markup = where->textFormat() != Qt::PlainText && Qt::mightBeRichText(shown);
                                QTest::keyClick(d->findChild<QLineEdit*>("name"), Qt::Key_Escape);
                            }},
                            {},
                            {},
                            {},
                            {}};
    person.run([&] {
        return pathOf(platform::dialogs().saveFile(nullptr, "Save", "Save", "text/plain", "x.txt",
                                                   platform::HeldFolder::open(here)));
    });
    EXPECT_EQ(shown.toStdString(), here);
    EXPECT_FALSE(markup);
}

// The folder chooser lists the subfolders of the folder shown and answers
// the one selected, else the folder shown. The first time in a run it opens
// on the home folder (never where the program was started from), and each
// later time on the last folder chosen; Escape answers nothing.
TEST(Dialogs, FolderChooserOpensOnHomeThenOnTheLastFolderChosen) {
    QTemporaryDir dir;
    const std::string home = QFile::encodeName(dir.path()).toStdString();
    ::mkdir((home + "/a").c_str(), 0755);
    ::mkdir((home + "/a/inner").c_str(), 0755);
    ::mkdir((home + "/b").c_str(), 0755);
    std::ofstream(home + "/file.txt") << "x";
    const HomeFolder homeFolder(home);
    auto choose = [] {
        return pathOf(platform::dialogs().selectFolder(nullptr, "Select", "Select a root folder\u2026"));
    };
    struct Case {
        const char* what;
        std::vector<ChooserPerson::Step> steps;
        std::optional<std::string> chosen;
        std::vector<std::string> folders;
    };
    const std::vector<Case> cases{
        {"the folder shown, at first the home folder", {pressAction}, home, {home}},
        {"the row selected", {[](Chooser* d) { selectRow(d, "a"); }, pressAction}, home + "/a", {home, home}},
        {"walked into, from the last folder chosen",
         {[](Chooser* d) {
              selectRow(d, "inner");
              QTest::keyClick(d->findChild<QListView*>("entries"), Qt::Key_Return);
          },
          pressAction},
         home + "/a/inner",
         {home + "/a", home + "/a/inner"}},
        {"escape", {[](Chooser* d) { QTest::keyClick(d, Qt::Key_Escape); }}, std::nullopt, {home + "/a/inner"}},
        {"the enclosing folder, after a cancel still from the last folder chosen",
         {[](Chooser* d) { d->findChild<QToolButton*>("enclosingFolder")->click(); }, pressAction},
         home + "/a",
         {home + "/a/inner", home + "/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChooserPerson person{c.steps, {}, {}, {}, {}};
        EXPECT_EQ(person.run(choose), c.chosen);
        EXPECT_EQ(person.foldersSeen, c.folders);
        if (!person.foldersSeen.empty() && person.foldersSeen.front() == home) {
            EXPECT_EQ(person.listed.front(), (std::set<QString>{"a", "b"}));
        }
    }
}

// A path typed in a chooser is the person's own: absolute, from the home
// folder ("~") or from the folder shown. Return goes there; a folder is then
// chosen as any other, held since it was opened, even if its path leads
// elsewhere by then. A path that leads nowhere, or to a file where a folder
// is asked for, is said and leaves the folder shown.
TEST(Dialogs, ChoosersTakeATypedPathOnceAndSayWhyOneIsRefused) {
    QTemporaryDir dir;
    const std::string top = QFile::encodeName(dir.path()).toStdString();
    for (const char* d : {"/a", "/a/inner", "/b", "/bin"}) ::mkdir((top + d).c_str(), 0755);
    std::ofstream(top + "/file.txt") << "x";
    std::ofstream(top + "/bin/tool") << "#!/bin/sh\n";
    ::chmod((top + "/bin/tool").c_str(), 0755);
    const HomeFolder homeFolder(top + "/a");
    const QString qtop = QString::fromStdString(top);
    using Kind = Chooser::Kind;
    struct Case {
        const char* what;
        Kind kind;
        std::vector<ChooserPerson::Step> steps;
        std::optional<std::string> chosen;
        std::vector<std::string> folders;
        QString said;  // the status line as the last step found it
    };
    QString said;
    auto noteThenEscape = [&](Chooser* d) {
        said = statusOf(d);
        QTest::keyClick(d, Qt::Key_Escape);
    };
    // The folder typed is taken as it is then: a link put at its path later
    // leads elsewhere, and the choice stays the folder opened.
    auto swapForALink = [&](Chooser* d) {
        ASSERT_EQ(::rename((top + "/a/inner").c_str(), (top + "/moved").c_str()), 0);
        ASSERT_EQ(::symlink((top + "/b").c_str(), (top + "/a/inner").c_str()), 0);
        pressAction(d);
    };
    const std::vector<Case> cases{
        {"an absolute path",
         Kind::Folder,
         {[&](Chooser* d) { typePath(d, qtop + "/b"); }, pressAction},
         top + "/b",
         {top, top + "/b"},
         ""},
        {"a path from the folder shown",
         Kind::Folder,
         {[](Chooser* d) { typePath(d, "a/inner/"); }, pressAction},
         top + "/a/inner",
         {top, top + "/a/inner"},
         ""},
        {"from the home folder",
         Kind::Folder,
         {[](Chooser* d) { typePath(d, "~/inner"); }, pressAction},
         top + "/a/inner",
         {top, top + "/a/inner"},
         ""},
        {"a path that does not exist",
         Kind::Folder,
         {[&](Chooser* d) { typePath(d, qtop + "/nowhere"); }, noteThenEscape},
         std::nullopt,
         {top, top},
         QString::fromUtf8("\u201c%1/nowhere\u201d does not exist.").arg(qtop)},
        {"a file where a folder is asked for",
         Kind::Folder,
         {[](Chooser* d) { typePath(d, "file.txt"); }, noteThenEscape},
         std::nullopt,
         {top, top},
         QString::fromUtf8("\u201cfile.txt\u201d is not a folder.")},
        {"a program typed in the application chooser",
         Kind::Application,
         {[](Chooser* d) { typePath(d, "bin/tool"); }},
         top + "/bin/tool",
         {top},
         ""},
        {"a program that does not exist",
         Kind::Application,
         {[](Chooser* d) { typePath(d, "bin/nothing"); }, noteThenEscape},
         std::nullopt,
         {top, top},
         QString::fromUtf8("\u201cbin/nothing\u201d does not exist.")},
        // What is missing is named, not the path that goes on through it.
        {"a folder path through a file",
         Kind::Folder,
         {[](Chooser* d) { typePath(d, "file.txt/deeper"); }, noteThenEscape},
         std::nullopt,
         {top, top},
         QString::fromUtf8("\u201cfile.txt\u201d is not a folder.")},
        {"a folder path through a missing folder",
         Kind::Folder,
         {[](Chooser* d) { typePath(d, "nosuch/deeper"); }, noteThenEscape},
         std::nullopt,
         {top, top},
         QString::fromUtf8("\u201cnosuch\u201d does not exist.")},
        {"a program in a folder that does not exist",
         Kind::Application,
         {[](Chooser* d) { typePath(d, "nobin/tool"); }, noteThenEscape},
         std::nullopt,
         {top, top},
         QString::fromUtf8("\u201cnobin\u201d does not exist.")},
        {"a program under a file",
         Kind::Application,
         {[](Chooser* d) { typePath(d, "file.txt/tool"); }, noteThenEscape},
         std::nullopt,
         {top, top},
         QString::fromUtf8("\u201cfile.txt\u201d is not a folder.")},
        // Last: it moves a folder of the others.
        {"the folder opened, not what its path leads to later",
         Kind::Folder,
         {[](Chooser* d) { typePath(d, "a/inner"); }, swapForALink},
         top + "/a/inner",
         {top, top + "/a/inner"},
         ""},
    };
    const platform::ItemIdentity inner = platform::ItemIdentity::ofPath((top + "/a/inner").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        said.clear();
        ChooserPerson person{c.steps, {}, {}, {}, {}};
        std::optional<platform::ChosenEntry> chosen;
        EXPECT_EQ(person.run([&] {
            Chooser dlg(nullptr, c.kind, "Select", c.kind == Kind::Folder ? "Select" : "Add",
                        platform::HeldFolder::open(top));
            if (dlg.exec() == QDialog::Accepted) chosen = dlg.takeChosen();
            return pathOf(chosen);
        }),
                  c.chosen);
        EXPECT_EQ(person.foldersSeen, c.folders);
        EXPECT_EQ(said, c.said);
        if (chosen && std::string(c.what).rfind("the folder opened", 0) == 0) {
            EXPECT_TRUE(chosen->folder.identity().sameItem(inner)) << "chose what the path led to later";
        }
    }
}

// A deep folder's path on the "Where:" line widened the dialog to its
// length, 1,700 pixels and more, beyond the screen with its Cancel button
// and close box. Every dialog of the pane keeps its width, and the path is
// shown whole on its lines or cut in its middle, whole in its tooltip.
TEST(Dialogs, ADeepFolderKeepsTheDialogsWidthAndShowsItsPathInIt) {
    QTemporaryDir dir;
    const std::string top = QFile::encodeName(dir.path()).toStdString();
    std::string deep = top;
    for (int level = 0; level < 30; ++level) {
        // No space: a line breaks only after a slash.
        deep += "/a_rather_long_folder_name_of_level_" + std::to_string(level);
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    const QString qdeep = QString::fromStdString(deep);
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    // What the dialog looked like before the deep folder, then in it.
    struct Seen {
        int widthBefore = 0;
        int widthIn = 0;
        std::string where;
        QString tip;
        std::vector<std::string> faults;
        QString said;
        int widthSaying = 0;
        std::vector<std::string> faultsSaying;
    };
    auto before = [](Seen& seen) { return [&seen](QDialog* d) { seen.widthBefore = d->width(); }; };
    auto look = [&](Seen& seen, QDialog* d) {
        seen.widthIn = d->width();
        const auto* where = d->findChild<QLabel*>("folder");
        seen.where = where->text().toStdString();
        seen.tip = where->toolTip();
        // The line of the kinds offered is a pixel short of its text's box
        // in some fonts whatever the folder: not what is looked at here.
        for (std::string& f : textfit::faults(d))
            if (f.rfind("kinds: text", 0) != 0) seen.faults.push_back(std::move(f));
        d->reject();
    };
    struct Case {
        const char* what;
        std::function<void(Seen&)> open;
    };
    const std::vector<Case> cases{
        {"save dialog",
         [&](Seen& seen) {
             SaveDialogPerson person{{[&](platform::SaveFileDialog* d) {
                                          before(seen)(d);
                                          typeName(d, qdeep);
                                      },
                                      [&](platform::SaveFileDialog* d) { look(seen, d); }},
                                     {},
                                     {},
                                     {},
                                     {}};
             person.run([&] {
                 return pathOf(
                     platform::dialogs().saveFile(nullptr, "Save", "Save hexadecimal content into a text file\u2026",
                                                  "text/plain", "Report (hexa).txt", platform::HeldFolder::open(top)));
             });
         }},
        {"folder chooser, saying a deep path does not exist",
         [&](Seen& seen) {
             takeStepsIn(Chooser::Kind::Folder, top,
                         {[&](Chooser* d) {
                              before(seen)(d);
                              typePath(d, qdeep + "/missing_" + QString(200, 'm'));
                          },
                          [&](Chooser* d) {
                              seen.said = statusOf(d);
                              seen.widthSaying = d->width();
                              seen.faultsSaying = textfit::faults(d);
                              typePath(d, qdeep);
                          },
                          [&](Chooser* d) { look(seen, d); }});
         }},
        {"folder chooser",
         [&](Seen& seen) {
             takeStepsIn(Chooser::Kind::Folder, top,
                         {[&](Chooser* d) {
                              before(seen)(d);
                              typePath(d, qdeep);
                          },
                          [&](Chooser* d) { look(seen, d); }});
         }},
        {"application chooser, opened deep",
         [&](Seen& seen) {
             takeStepsIn(Chooser::Kind::Application, deep,
                         {[&](Chooser* d) {
                              before(seen)(d);
                              d->findChild<QToolButton*>("enclosingFolder")->click();
                          },
                          [&](Chooser* d) { look(seen, d); }});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        c.open(seen);
        ASSERT_GT(seen.widthBefore, 0) << "the dialog never showed a folder";
        EXPECT_LE(seen.widthBefore, screenWidth);
        EXPECT_EQ(seen.widthIn, seen.widthBefore);
        EXPECT_EQ(seen.faults, std::vector<std::string>{});
        // Cut in its middle, keeping its start and the folder it ends with,
        // and whole in the tooltip.
        const QString shown = QString::fromStdString(seen.where).remove('\n');
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(top))) << seen.where;
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << seen.where;
        EXPECT_TRUE(seen.tip.contains("level_2")) << seen.tip.toStdString();
        if (!seen.said.isEmpty()) {
            EXPECT_EQ(seen.widthSaying, seen.widthBefore) << seen.said.toStdString();
            EXPECT_EQ(seen.faultsSaying, std::vector<std::string>{});
        }
    }
}

// As in the desktop's choosers, a path begun in the list ("/" or "~") goes
// on in the location field; any other key still finds a row by its name.
TEST(Dialogs, APathBegunInTheListGoesOnInTheLocationField) {
    QTemporaryDir dir;
    const std::string top = QFile::encodeName(dir.path()).toStdString();
    ::mkdir((top + "/sub").c_str(), 0755);
    for (const QString& begun : {QString("/"), QString("~")}) {
        SCOPED_TRACE(begun.toStdString());
        QString typed;
        bool fieldHasKeyboard = false;
        QString current;
        takeStepsIn(Chooser::Kind::Folder, top, {[&](Chooser* d) {
                        auto* entries = d->findChild<QListView*>("entries");
                        entries->setFocus();
                        QTest::keyClicks(entries, "s");
                        current = entries->currentIndex().data().toString();
                        QTest::keyClicks(entries, begun);
                        auto* field = d->findChild<QLineEdit*>("location");
                        typed = field ? field->text() : QString("(no field)");
                        fieldHasKeyboard = field && QApplication::focusWidget() == field;
                        d->reject();
                    }});
        EXPECT_EQ(current, "sub");
        EXPECT_EQ(typed, begun);
        EXPECT_TRUE(fieldHasKeyboard);
    }
}

// The list of a chooser that takes the keyboard makes its first row current
// without highlighting it. Return there is the default button's, as a press
// on it: the folder shown is chosen, the name typed is saved. It went into
// the first folder listed, or asked to replace the first file listed, a row
// the person never highlighted.
void restOnRow(QListView* view, const QString& name) {
    view->setFocus();
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == name)
            view->selectionModel()->setCurrentIndex(view->model()->index(r, 0), QItemSelectionModel::NoUpdate);
}

TEST(Dialogs, ReturnOnARowNotHighlightedPressesTheDefaultButton) {
    QTemporaryDir dir;
    const std::string here = QFile::encodeName(dir.path()).toStdString();
    ::mkdir((here + "/a").c_str(), 0755);
    std::ofstream(here + "/old.txt") << "kept";
    {
        SCOPED_TRACE("folder chooser");
        ChooserPerson person{{[](Chooser* d) {
                                 auto* entries = d->findChild<QListView*>("entries");
                                 restOnRow(entries, "a");
                                 QTest::keyClick(entries, Qt::Key_Return);
                             }},
                             {},
                             {},
                             {},
                             {}};
        EXPECT_EQ(person.run([&] {
            Chooser dlg(nullptr, Chooser::Kind::Folder, "Select", "Select", platform::HeldFolder::open(here));
            return dlg.exec() == QDialog::Accepted ? std::optional<std::string>(dlg.takeChosen().folder.path())
                                                   : std::nullopt;
        }),
                  here);
        EXPECT_EQ(person.foldersSeen, std::vector<std::string>{here});
    }
    {
        SCOPED_TRACE("save dialog");
        SaveDialogPerson person{{[](platform::SaveFileDialog* d) {
                                    auto* entries = d->findChild<QListView*>("entries");
                                    restOnRow(entries, "old.txt");
                                    QTest::keyClick(entries, Qt::Key_Return);
                                }},
                                {},
                                {},
                                {},
                                {}};
        EXPECT_EQ(person.run([&] {
            return pathOf(platform::dialogs().saveFile(nullptr, "Save", "Save", "text/plain", "new.txt",
                                                       platform::HeldFolder::open(here)));
        }),
                  here + "/new.txt");
        EXPECT_TRUE(person.questions.empty()) << "asked: " << person.questions.front().toStdString();
    }
}

// A row whose item is no longer the one listed (swapped, or gone) is
// refused saying so, in the folder chooser, the application chooser and the
// save dialog alike; the folder is listed again, showing what is there now.
TEST(Dialogs, ARowRefusedBecauseItsItemChangedIsSaid) {
    QTemporaryDir dir;
    const std::string top = QFile::encodeName(dir.path()).toStdString();
    const QString changed =
        QString::fromUtf8("\u201csub\u201d is no longer the one listed here: the folder is listed again.");
    struct Case {
        const char* what;
        std::function<void()> change;
        std::set<QString> listedAfter;  // by the folder chooser, which lists no link
    };
    const std::vector<Case> changes{
        {"swapped for another folder",
         [&] {
             ASSERT_EQ(::rename((top + "/sub").c_str(), (top + "/sub2").c_str()), 0);
             ASSERT_EQ(::mkdir((top + "/sub").c_str(), 0755), 0);
         },
         {"sub", "sub2"}},
        {"swapped for a link to it",
         [&] {
             ASSERT_EQ(::rename((top + "/sub").c_str(), (top + "/sub2").c_str()), 0);
             ASSERT_EQ(::symlink((top + "/sub2").c_str(), (top + "/sub").c_str()), 0);
         },
         {"sub2"}},
    };
    auto reset = [&] {
        std::filesystem::remove_all(top + "/sub");
        std::filesystem::remove_all(top + "/sub2");
        ::mkdir((top + "/sub").c_str(), 0755);
    };
    for (const Case& c : changes) {
        SCOPED_TRACE(c.what);
        for (bool byReturn : {false, true}) {
            SCOPED_TRACE(byReturn ? "opened by Return" : "chosen by the button");
            reset();
            QString said;
            ChooserPerson person{{[&](Chooser* d) {
                                      selectRow(d, "sub");
                                      c.change();
                                      if (byReturn)
                                          QTest::keyClick(d->findChild<QListView*>("entries"), Qt::Key_Return);
                                      else
                                          pressAction(d);
                                  },
                                  [&](Chooser* d) {
                                      said = statusOf(d);
                                      QTest::keyClick(d, Qt::Key_Escape);
                                  }},
                                 {},
                                 {},
                                 {},
                                 {}};
            EXPECT_EQ(person.run([&] {
                Chooser dlg(nullptr, Chooser::Kind::Folder, "Select", "Select", platform::HeldFolder::open(top));
                return dlg.exec() == QDialog::Accepted ? pathOf(dlg.takeChosen()) : std::nullopt;
            }),
                      std::nullopt);
            EXPECT_EQ(said, changed);
            EXPECT_EQ(person.foldersSeen, (std::vector<std::string>{top, top}));
            ASSERT_EQ(person.listed.size(), 2u);
            EXPECT_EQ(person.listed.back(), c.listedAfter) << "not listed again";
        }
        {
            SCOPED_TRACE("the save dialog");
            reset();
            QString said;
            SaveDialogPerson person{{[&](platform::SaveFileDialog* d) {
                                         c.change();
                                         openRow(d, "sub");
                                     },
                                     [&](platform::SaveFileDialog* d) {
                                         said = statusOf(d);
                                         QTest::keyClick(d->findChild<QLineEdit*>("name"), Qt::Key_Escape);
                                     }},
                                    {},
                                    {},
                                    {},
                                    {}};
            EXPECT_EQ(person.run([&] {
                return pathOf(platform::dialogs().saveFile(nullptr, "Save", "Save", "text/plain", "x.txt",
                                                           platform::HeldFolder::open(top)));
            }),
                      std::nullopt);
            EXPECT_EQ(said, changed);
            EXPECT_EQ(person.foldersSeen, (std::vector<std::string>{top, top}));
        }
    }
    {
        SCOPED_TRACE("an application swapped for another file");
        std::ofstream(top + "/tool") << "#!/bin/sh\n";
        ::chmod((top + "/tool").c_str(), 0755);
        QString said;
        ChooserPerson person{{[&](Chooser* d) {
                                  selectRow(d, "tool");
                                  ASSERT_EQ(::rename((top + "/tool").c_str(), (top + "/tool2").c_str()), 0);
                                  std::ofstream(top + "/tool") << "#!/bin/sh\n";
                                  ::chmod((top + "/tool").c_str(), 0755);
                                  pressAction(d);
                              },
                              [&](Chooser* d) {
                                  said = statusOf(d);
                                  QTest::keyClick(d, Qt::Key_Escape);
                              }},
                             {},
                             {},
                             {},
                             {}};
        EXPECT_EQ(
            person.run([&] { return pathOf(platform::dialogs().chooseApplication(nullptr, "Add", "Select", top)); }),
            std::nullopt);
        EXPECT_EQ(said,
                  QString::fromUtf8("\u201ctool\u201d is no longer the one listed here: the folder is listed again."));
    }
}

// The real colour picker starts on the given colour and answers 0xRRGGBB, or
// nothing when dismissed.
TEST(Dialogs, ColourPickerAnswersThePickedColour) {
    for (bool confirm : {true, false}) {
        QColor startedOn;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible()) return;
            poll.stop();
            startedOn = dlg->currentColor();
            dlg->setCurrentColor(QColor(0x33, 0x66, 0x99));
            if (confirm) dlg->accept();
            else
                dlg->reject();
        });
        poll.start();
        const auto picked = platform::dialogs().selectColor(nullptr, 0x999999, QString());
        EXPECT_EQ(startedOn, QColor(0x99, 0x99, 0x99));
        EXPECT_EQ(picked, confirm ? std::optional<std::uint32_t>(0x336699) : std::nullopt);
    }
}

// Qt's own dialogs (the colour picker, the one left) keep their history and
// custom colours out of the user's configuration folder, where the
// preferences file is the only one of ours.
TEST(Dialogs, ToolkitDialogsWriteNothingIntoTheUsersConfiguration) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QFileInfo before(config + "/QtProject.conf");
    const bool existed = before.exists();
    const QDateTime changed = existed ? before.lastModified() : QDateTime();
    QTimer::singleShot(50, [] {
        if (auto* dlg = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) dlg->accept();
    });
    EXPECT_TRUE(platform::dialogs().selectColor(nullptr, 0x123456, QString()).has_value());
    QTest::qWait(100);
    const QFileInfo after(config + "/QtProject.conf");
    EXPECT_EQ(after.exists(), existed);
    if (existed) {
        EXPECT_EQ(after.lastModified(), changed);
    }
    const QString kept = QSettings(QSettings::UserScope, "QtProject").fileName();
    EXPECT_FALSE(kept.startsWith(config + "/"));
    // Nor anywhere else: the run would leave it behind when it ends, as a
    // quit or a kill ends it, without unwinding.
    EXPECT_FALSE(QFileInfo::exists(kept)) << kept.toStdString();
}

}  // namespace
