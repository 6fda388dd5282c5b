#pragma once
// Asks for the access password at start. A wrong password plays the refusal
// sound and empties the field; "Quit" refuses. The window hides rather than
// closes, so the caller reads Validate afterwards.
#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace app {

class PaswdWindow : public QDialog {
    Q_OBJECT
public:
    static PaswdWindow* instance();
    static void destroy();

    // The stored password record the typed text must match; std::nullopt
    // when the stored record is damaged, so that no text opens the program.
    void expect(std::optional<std::string> record) { record_ = std::move(record); }

    bool Validate = false;
    QLineEdit* PswdEdit = nullptr;
    QPushButton* ExitBtn[2] = {nullptr, nullptr};

    void ExitBtn_Action(int index);

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    PaswdWindow();
    std::optional<std::string> record_;
};

}  // namespace app
