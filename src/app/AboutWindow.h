#pragma once
// The About box. At start it is a splash that closes itself after five
// one-second ticks; from the menu it waits for a click or a key.
#include <QDialog>

class QLabel;
class QTimer;

namespace app {

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    // The open About window, or a new one (whose timer already runs).
    static AboutWindow* instance();

    int TheTime = 0;
    QTimer* MyTimer = nullptr;
    QLabel* Version = nullptr;

    void MyTimer_Action();
    bool Event_MouseDown(int x, int y);
    bool Event_KeyDown(const QString& key);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    AboutWindow();
    ~AboutWindow() override;
    void Event_Open();
    void closeAndStop();
};

}  // namespace app
