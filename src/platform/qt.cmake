set(PLATFORM_QT_SOURCES
  Alerts.h Alerts.cpp
  Dialogs.h Dialogs.cpp
  KeyShortcut.h KeyShortcut.cpp
  Quit.h Quit.cpp
  SpecialFolders.h SpecialFolders.cpp
)
