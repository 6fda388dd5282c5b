#pragma once
// Shown while a search runs: a line of text and the clock picture. It has
// no behaviour of its own; while it is up, no other window takes input.
#include <QDialog>

class QLabel;

class WaitWindow : public QDialog {
    Q_OBJECT
public:
    static WaitWindow* instance(QWidget* parent = nullptr);
    static WaitWindow* existing();

    QLabel* StaticText1 = nullptr;
    QLabel* MyPict = nullptr;

    // Destroys the window; the next instance() builds it again.
    void Close();

protected:
    // The person cannot dismiss it: the search ends it.
    void closeEvent(QCloseEvent* e) override;
    void reject() override {}

private:
    explicit WaitWindow(QWidget* parent);
};
