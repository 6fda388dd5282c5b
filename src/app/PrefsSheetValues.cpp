/*
 * Converts between the stored settings and the sheet's control values. fromSettings fills a
 * PrefsSheetValues for opening, storeInto writes one back on Save, and leadingNumber parses the
 * numeric texts. Unselected pop-ups and an empty font keep their settings.
 */
#include "app/PrefsSheetValues.h"

#include "app/LaunchEntry.h"
#include "app/PasswordRecord.h"
#include "app/PrefsCodec.h"

#include <limits>

namespace app {

PrefsSheetValues PrefsSheetValues::fromSettings(const AppSettings& s) {
    PrefsSheetValues v;
    v.FontMenu = QString::fromStdString(s.DisplayFontName);
    v.SizeMenu = QString::number(s.DisplayFontSize);
    v.SoundVolumeCB = s.FlagSoundVolume;
    v.UpdateVolumeCB = s.FlagUpdateVolume;
    v.DrawInfoCB = s.FlagInfoDrawer;
    v.DrawHexaCB = s.FlagHexaDrawer;
    v.LinkCB = s.FlagNodeLines;
    v.SelLineCB = s.FlagWholeLine;
    v.QuartzCB = s.FlagQuartz;
    v.NodeMenu = s.ValueExpanderNode;
    v.DbleClicMenu = s.NodeActionFolder;
    v.NoVisibleCB = s.FlagInvisible;
    v.ModifCB = s.FlagModify;
    v.DelCB = s.FlagDelete;
    v.PathCB = s.FlagShellPath;
    v.FolderCB = s.FlagSizeFolder;
    v.HexaMenu = s.ValueDataHexa;
    v.LimitHexaCB = s.FlagLimitHexa;
    // With the limit off the field opens empty, matching what LimitHexaCB_Action leaves when the
    // box is cleared.
    v.SizeEdit = s.FlagLimitHexa ? QString::number(s.SizeMaxHexa) : QString();
    v.UpdateCB = s.FlagUpdate;
    v.PasswordCB = s.FlagPassword;
    for (const auto& entry : s.ArrayLaunch)
        v.TheLaunchList.push_back({launchEntry::path(entry), launchEntry::name(entry)});
    return v;
}

// Reads digits until the first non-digit, so "12pt" gives 12 and "" gives 0. It returns max as
// soon as the running value passes it: "300" with max 255 goes 3, 30, 300, then returns 255. The
// long long accumulator cannot overflow before that check.
int PrefsSheetValues::leadingNumber(const QString& text, int max) {
    long long n = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c.unicode() - u'0');
        if (n > max) return max;
    }
    return int(n);
}

void PrefsSheetValues::storeInto(AppSettings& s) const {
    // An empty size, from an unselected menu, keeps the stored size.
    if (!SizeMenu.isEmpty()) s.DisplayFontSize = leadingNumber(SizeMenu, 255);
    const QByteArray font = FontMenu.toUtf8();
    if (!font.isEmpty() && std::size_t(font.size()) <= PrefsCodec::kMaxCountedText)
        s.DisplayFontName = font.toStdString();
    s.FlagNodeLines = LinkCB;
    s.FlagWholeLine = SelLineCB;
    s.FlagQuartz = QuartzCB;
    if (NodeMenu >= 0) s.ValueExpanderNode = NodeMenu;
    if (DbleClicMenu >= 0) s.NodeActionFolder = DbleClicMenu;
    s.FlagInvisible = NoVisibleCB;
    s.FlagModify = ModifCB;
    s.FlagDelete = DelCB;
    s.FlagShellPath = PathCB;
    s.FlagSizeFolder = FolderCB;
    s.ArrayLaunch.clear();
    for (const auto& row : TheLaunchList) s.ArrayLaunch.push_back(launchEntry::make(row.path, row.name));
    s.FlagSoundVolume = SoundVolumeCB;
    s.FlagUpdateVolume = UpdateVolumeCB;
    if (HexaMenu >= 0) s.ValueDataHexa = HexaMenu;
    s.FlagInfoDrawer = DrawInfoCB;
    s.FlagHexaDrawer = DrawHexaCB;
    s.FlagLimitHexa = LimitHexaCB;
    // An empty field, as the sheet leaves it when the limit box is off, stores 0. Four digits at
    // most fit well under 32767.
    s.SizeMaxHexa = std::int16_t(leadingNumber(SizeEdit, std::numeric_limits<std::int16_t>::max()));
    s.FlagUpdate = UpdateCB;
    s.FlagPassword = PasswordCB;
    // A typed password is hashed through PasswordRecord::make. The box off removes the record.
    if (!PasswordCB) s.UserPwd.clear();
    else if (!PwdEdit.isEmpty())
        s.UserPwd = PasswordRecord::make(PwdEdit);
}

}  // namespace app
