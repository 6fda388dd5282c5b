#pragma once
// What the preferences sheet's controls hold, without the widgets: how the
// sheet fills them from the settings when it opens, and how "Save" turns them
// back into settings. The sheet stays a thin view over these two rules.
#include "app/AppSettings.h"

#include <QString>

#include <string>
#include <vector>

namespace app {

struct PrefsSheetValues {
    // Pop-up menus give their selected row (-1 for none); FontMenu and
    // SizeMenu give that row's text.
    QString FontMenu = "System";
    QString SizeMenu = "12";
    bool SoundVolumeCB = true;
    bool UpdateVolumeCB = true;
    bool DrawInfoCB = true;
    bool DrawHexaCB = true;
    bool LinkCB = true;
    bool SelLineCB = true;
    bool QuartzCB = true;
    int NodeMenu = 0;
    int DbleClicMenu = 1;
    int HexaMenu = 0;
    bool NoVisibleCB = false;
    bool ModifCB = false;
    bool DelCB = false;
    bool PathCB = false;
    bool FolderCB = false;
    bool LimitHexaCB = true;
    QString SizeEdit = "1000";
    bool UpdateCB = true;
    bool PasswordCB = false;
    // Only ever what the user typed in this sheet: a stored password is a
    // hash and is never shown.
    QString PwdEdit;
    struct Row {
        std::string path;  // the hidden column
        std::string name;  // the name shown
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> TheLaunchList;

    // The controls as the sheet shows them on opening.
    static PrefsSheetValues fromSettings(const AppSettings& s);

    // Stores the controls into `s` as "Save" does. The colours are not the
    // controls' to store (the swatches store them when picked). A pop-up with
    // no row selected keeps its setting; an empty size field is 0; a password
    // typed here becomes a new hash record, an empty field with the box on
    // keeps the stored one, and the box off removes it.
    void storeInto(AppSettings& s) const;

    // The number a text begins with (0 when it begins with no digit),
    // saturated at `max`.
    static int leadingNumber(const QString& text, int max);
};

}  // namespace app
