#pragma once
// The system beep and the modal message box, behind one interface so tests
// can record what the user would have heard and read.
#include <QString>

class QWidget;

namespace platform {

class Alerts {
public:
    virtual ~Alerts() = default;
    virtual void beep() = 0;
    // A message over `over`'s window, or over the active window for nullptr.
    virtual void msgBox(const QString& text, QWidget* over) = 0;
};

// The alerts in use; the real desktop ones unless a test installed others.
Alerts& alerts();
// Installs `a` (not owned) for the rest of the run, or the real ones for nullptr.
void setAlerts(Alerts* a);

inline void Beep() { alerts().beep(); }
// A message about a window's work names that window: said once its dialog
// has gone, it would otherwise belong to no window and show anywhere.
inline void MsgBox(const QString& text, QWidget* over = nullptr) { alerts().msgBox(text, over); }

}  // namespace platform
