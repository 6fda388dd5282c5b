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
    virtual void msgBox(const QString& text) = 0;
};

// The alerts in use; the real desktop ones unless a test installed others.
Alerts& alerts();
// Installs `a` (not owned) for the rest of the run, or the real ones for nullptr.
void setAlerts(Alerts* a);

inline void Beep() { alerts().beep(); }
inline void MsgBox(const QString& text) { alerts().msgBox(text); }

} // namespace platform
