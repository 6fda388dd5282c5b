/*
 * Keeps the one events object for the run, never deleted, and the host pointer the main window
 * installs.
 */
#include "info/InfosEvents.h"

#include "info/InfosHost.h"

namespace info {

InfosEvents& InfosEvents::instance() {
    static InfosEvents* events = new InfosEvents;  // lives for the run
    return *events;
}

namespace {
InfosHost* g_host = nullptr;
}

InfosHost* infosHost() { return g_host; }
void setInfosHost(InfosHost* host) { g_host = host; }

}  // namespace info
