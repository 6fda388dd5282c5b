#pragma once
// Shown while a search runs: a line of text, the clock picture, and the
// counts of the search so far. While it is up, no other window takes input.
// Escape and the close box ask the search to stop; the window stays until
// the search has stopped and the caller closes it.
#include <QDialog>

#include <cstdint>

class QLabel;

namespace search {

class WaitWindow : public QDialog {
    Q_OBJECT
public:
    static WaitWindow* instance(QWidget* parent = nullptr);
    static WaitWindow* existing();

    QLabel* StaticText1 = nullptr;
    QLabel* MyPict = nullptr;
    // "12,345 items examined, 67 found"; empty until the first count.
    QLabel* progressText = nullptr;
    // How to stop, in small type.
    QLabel* stopText = nullptr;

    void showProgress(std::uint64_t examined, std::uint64_t found);
    bool stopWasRequested() const { return stopRequested_; }

    // Destroys the window; the next instance() builds it again.
    void Close();

signals:
    // Escape or the close box, once per run.
    void stopRequested();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    explicit WaitWindow(QWidget* parent);
    void requestStop();

    bool stopRequested_ = false;
};

}  // namespace search
