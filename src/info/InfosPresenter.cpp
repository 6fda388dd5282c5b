/*
 * Turns one held item into the InfosState the panel draws, without widgets. compute reads the item
 * once through statx on its descriptor, picks a kind (file, folder or volume) from its kind code,
 * then fills the texts, the boxes and which controls are enabled, asking InfosSources for the
 * scripted answers. The helpers format dates, trim "Key: Value" lines, split ';' records and find
 * menu rows. A folder's size is not summed here, only marked pending.
 */
#include "info/InfosPresenter.h"

#include <sys/stat.h>
#include <time.h>

#include "info/ExtensionFlag.h"
#include "info/InfosSources.h"
#include "info/SizeText.h"
#include "platform/identity/HeldItem.h"
#include "platform/identity/VisibleName.h"
#include "platform/identity/VolumeList.h"
#include "platform/macfiles/FinderInfo.h"

namespace info {

namespace {

// Only "true" counts, in any case; blanks are not trimmed, so " true" reads false.
bool readsTrue(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s == "true";
}

// For " ab\n", a is 1 and b is 2, giving "ab"; input of blanks only gives an empty string.
std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n";
    size_t a = s.find_first_not_of(blanks);
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(blanks);
    return s.substr(a, b - a + 1);
}

// Every separator makes a cut, so "a;;b" gives "a", "" and "b", and an input without a separator
// gives itself as one field.
std::vector<std::string> fields(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

platform::FileTime timeOf(const struct statx_timestamp& t) {
    return platform::FileTime(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

}  // namespace

std::string InfosPresenter::dateText(const std::optional<platform::FileTime>& when) {
    if (!when) return {};
    const time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(*when));
    struct tm tm {};
    // A time localtime_r can't convert shows as no date.
    if (!::localtime_r(&t, &tm)) return {};
    // Month and day names in English, whatever the locale: the panel's
    // other texts are English too.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[96];
    // The % 7 and % 12 keep the table indexes in range; tm_year counts from 1900.
    std::snprintf(buf, sizeof buf, "%s, %s %d, %d, at %02d:%02d", days[tm.tm_wday % 7], months[tm.tm_mon % 12],
                  tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return buf;
}

std::string InfosPresenter::valueOfLine(const std::string& line) {
    std::string s = trimmed(line);
    size_t colon = s.find(':');
    // Only the first colon splits, so "a: b: c" gives "b: c"; a line without a colon gives itself,
    // trimmed.
    return trimmed(colon == std::string::npos ? s : s.substr(colon + 1));
}

std::string InfosPresenter::privilegeCode(const std::string& field) {
    // A six-character field gives its characters 1 to 4; a field of four characters or fewer gives
    // an empty string.
    return field.size() < 5 ? std::string() : field.substr(field.size() - 5, 4);
}

int InfosPresenter::rowOf(const std::vector<std::string>& rows, const std::string& wanted) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == wanted) return static_cast<int>(i);
    return -1;
}

InfosState InfosPresenter::compute(const platform::HeldItem& item, const Settings& settings, InfosSources& sources,
                                   const std::vector<std::string>& ownerRows,
                                   const std::vector<std::string>& groupRows) {
    InfosState s;
    struct statx sx;
    // An item not held fills only unreadable; every other field keeps its default.
    if (!item.valid()) {
        s.unreadable = item.error();
        return s;
    }
    if (!item.describe(sx)) {
        // EIO is reported when describe failed without setting errno.
        s.unreadable = errno ? errno : EIO;
        return s;
    }
    namespace detail = platform::folderItemDetail;
    const std::string& name = item.name();
    const auto volumes = platform::VolumeList::mounted();
    const platform::Volume* volume = volumes->findMountedAt(item.descriptor());
    const std::optional<platform::FinderInfoBytes> finderInfo = platform::readFinderInfo(item);
    const std::string code = detail::kindCode(sx.stx_mode, name, volume != nullptr, finderInfo);
    const bool endsApp = name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0;
    // A folder named "Tools.app" has code "fold" and endsApp, so it shows as "Application"; only
    // names ending exactly in ".app" count.
    const bool application = code == "APPL" || (code == "fold" && endsApp);
    std::string kind = application ? "Application" : code == "fold" ? "Folder" : code == "disk" ? "Volume" : "Document";
    // A symbolic link keeps its kind and gains " (Alias)", as in "Document (Alias)".
    if (S_ISLNK(sx.stx_mode)) kind += " (Alias)";
    s.TypeInfos = kind;
    s.name = name;
    s.fileName = platform::visibleName(name);
    s.ExtensionCB = ExtensionFlag::hidden(finderInfo);
    // Without a birth time in the statx mask, the creation date stays empty.
    if (sx.stx_mask & STATX_BTIME) s.CreationDate = dateText(timeOf(sx.stx_btime));
    s.ModifDate = dateText(timeOf(sx.stx_mtime));
    s.permEnabled.fill(true);
    s.menusEnabled = true;

    const platform::FolderItem parent = item.item().parent();
    const std::string location = parent.isNull() ? std::string() : platform::visibleName(parent.path());

    if (code == "fold") {
        s.kind = InfosState::Kind::Folder;
        // Here the folder's size only shows "Calculating…" and sets sizePending; the summing
        // happens elsewhere.
        if (settings.FlagSizeFolder) {
            s.FileSize = kCalculating;
            s.sizePending = true;
        } else {
            s.FileSize = kNotAvailable;
        }
        s.PathName = location;
        s.lockEnabled = true;
        s.extensionEnabled = false;
        s.maskedEnabled = true;
        s.ejectEnabled = false;
    } else if (code == "disk") {
        s.kind = InfosState::Kind::Volume;
        s.lockEnabled = s.extensionEnabled = s.maskedEnabled = false;
        s.ejectEnabled = readsTrue(sources.GetEjectableDisk(item));
        std::uint64_t total = 0, used = 0;
        // The result is not checked: the text is built from whatever total and used hold, 0 when
        // the source leaves them unset.
        sources.volumeSpace(item, total, used);
        s.FileSize = SizeText::ConvertSize(used) + " used on " + SizeText::ConvertSize(total);
        // A line "File System: X" makes the kind "Volume (X)".
        s.TypeInfos += " (" + valueOfLine(sources.fileSystemLine(*volume)) + ")";
        s.PathName.clear();
    } else {
        s.kind = InfosState::Kind::File;
        s.PathName = location;
        s.lockEnabled = s.extensionEnabled = s.maskedEnabled = true;
        if (sources.GetExtensionOfFile(item).empty()) s.extensionEnabled = false;
        s.FileSize = SizeText::ConvertSize(static_cast<std::uint64_t>(sx.stx_size));
        s.ejectEnabled = false;
    }
    // A name beginning with a dot counts as hidden, as does one the folder's hidden list names.
    s.MaskedCB = name[0] == '.' || item.listedHidden();
    s.LockCB = readsTrue(sources.GetLock(item));

    if (s.kind != InfosState::Kind::Volume) {
        // Masking with 07777 keeps the twelve permission and special bits, one for each box.
        s.PermCB = PermissionBoxes::boxesFromMode(sx.stx_mode & 07777);
        // An owner or group absent from the menu rows gives -1, which selects no row.
        s.ownerRow = rowOf(ownerRows, detail::userName(sx.stx_uid));
        s.groupRow = rowOf(groupRows, detail::groupName(sx.stx_gid));
    } else {
        s.startupVolume = readsTrue(sources.GetStartDisk(item));
        // The startup volume has every box and both menus disabled; another volume disables only
        // boxes 0 to 3, 6 and 9.
        if (s.startupVolume) {
            s.permEnabled.fill(false);
            s.menusEnabled = false;
        } else {
            for (int b : {0, 1, 2, 3, 6, 9}) s.permEnabled[static_cast<size_t>(b)] = false;
        }
        const auto record = fields(sources.GetPermissionsOfDisk(item), ';');
        // Fields are numbered from 1; a missing one reads as an empty string, so a short record
        // leaves the owner, group or privilege empty.
        auto field = [&](size_t n) { return n <= record.size() ? record[n - 1] : std::string(); };
        s.ownerRow = rowOf(ownerRows, field(1));
        s.groupRow = rowOf(groupRows, field(2));
        for (int c = 0; c < 3; ++c) {
            const std::string p = privilegeCode(field(3 + static_cast<size_t>(c)));
            // "rdwr" and "writ" tick write, "rdwr" and "read" tick read, and execute is ticked for
            // each of the three classes.
            const bool write = p == "rdwr" || p == "writ";
            const bool read = p == "rdwr" || p == "read";
            s.PermCB[static_cast<size_t>(PermissionBoxes::writeBox(c))] = write;
            s.PermCB[static_cast<size_t>(PermissionBoxes::readBox(c))] = read;
            s.PermCB[static_cast<size_t>(PermissionBoxes::executeBox(c))] = true;
        }
        // The first three boxes are cleared for every volume after the loop, whatever the
        // privileges said.
        s.PermCB[0] = s.PermCB[1] = s.PermCB[2] = false;
    }
    // Saving is enabled only when the FlagModify setting is on, for every kind of item.
    s.saveEnabled = settings.FlagModify;
    return s;
}

}  // namespace info
