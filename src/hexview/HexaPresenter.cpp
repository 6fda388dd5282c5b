/*
 * Holds the hexadecimal view's state and changes it on the windows' calls, signalling rows,
 * selection and scrolling through gridsChanged and the rest through changed. Loading resets
 * everything; selecting a row reads it into the 16 fields in the current number mode; the editor
 * fixes that row, and a second press validates every field, writes them through RowWriter and
 * keeps the typed texts for the grids until the next load.
 */
#include "hexview/HexaPresenter.h"

#include "app/Sounds.h"
#include "hexview/NumberModes.h"
#include "hexview/RowWriter.h"
#include "platform/identity/HeldItem.h"
#include "platform/qt/Alerts.h"

#include <algorithm>

namespace hexview {

namespace {
// The messages refuse shows, one for each check or RowWriter result that stops a write.
const char* const kNotAByte =
    "This row was not written: each value must be from 0 to 255, and each character one of Mac Roman.";
const char* const kChanged = "This row was not written: the file has changed since it was shown.";
const char* const kCannotWrite = "This row was not written: the file cannot be modified.";
const char* const kGone = "This row was not written: the file shown no longer exists.";
const char* const kUnmounted = "This row was not written: the volume that holds the file is no longer mounted.";
const char* const kNotAllowed = "This row was not written: you have not authorizations to modify the file.";
const char* const kLocked = "This row was not written: the file is locked.";
const char* const kReadOnly = "This row was not written: the volume is read-only.";
const char* const kRunning = "This row was not written: the file is a program that is running.";
}  // namespace

HexaPresenter::HexaPresenter(QObject* parent) : QObject(parent) {}
HexaPresenter::~HexaPresenter() = default;

QString HexaPresenter::addressText(std::int64_t row) {
    // Offsets are padded with leading zeros to 8 digits; longer ones keep every digit.
    QString t = NumberModes::hex(HexaDocument::rowOffset(row));
    while (t.size() < 8) t.prepend(QLatin1Char('0'));
    return t;
}

int HexaPresenter::rowBytes(std::int64_t row, std::uint8_t out[16]) const { return doc_ ? doc_->readRow(row, out) : 0; }

int HexaPresenter::rowCells(std::int64_t row, Cells which, std::array<QString, 16>& out) const {
    std::uint8_t bytes[16];
    const int n = rowBytes(row, bytes);
    for (int i = 0; i < 16; ++i) {
        QString& cell = out[static_cast<std::size_t>(i)];
        // Cells past the row's bytes are emptied: a 5-byte last row fills cells 0 to 4 and blanks
        // 5 to 15.
        if (i >= n) cell.clear();
        else
            cell = which == Cells::Bytes ? NumberModes::byteHex(bytes[i]) : NumberModes::cellChar(bytes[i]);
    }
    // A row written since the load shows the texts its write recorded, over at most as many cells
    // as the row has bytes.
    const auto w = written_.find(row);
    if (w == written_.end()) return n;
    const int count = std::min(n, w->second.count);
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        out[at] = which == Cells::Bytes ? w->second.bytes[at] : w->second.characters[at];
    }
    return n;
}

// Leaves the editor's flags and fieldsEnabled_ untouched; showItem follows each load with endEdit.
void HexaPresenter::ClearDisplay() {
    doc_.reset();
    written_.clear();
    selectedRow_ = 0;
    topRow_ = 1;
    for (QString& f : fields_) f.clear();
    inspector_ = {};
    editEnabled_ = false;
    emit gridsChanged();
    emit changed();
}

void HexaPresenter::DisplayHexa(const platform::HeldItem& item) {
    // Emptying first means an invalid item or an unopenable file leaves a blank view, with no
    // loaded signal.
    ClearDisplay();
    if (!item.valid()) return;
    doc_ = HexaDocument::open(item);
    if (!doc_) return;
    fieldsEnabled_ = false;
    emit gridsChanged();
    emit changed();
    emit loaded();
}

// Keeps the last page full: 100 rows with 13 visible give 88, so rows 88 to 100 fill the view.
std::int64_t HexaPresenter::maxTopRow() const { return std::max<std::int64_t>(1, Rows() - visibleRows_ + 1); }

void HexaPresenter::setVisibleRows(int rows) {
    visibleRows_ = std::max(1, rows);
    setTopRow(topRow_);
}

void HexaPresenter::setTopRow(std::int64_t row) {
    const std::int64_t r = std::clamp<std::int64_t>(row, 1, maxTopRow());
    if (r == topRow_) return;
    topRow_ = r;
    emit gridsChanged();
}

void HexaPresenter::setSelected(std::int64_t row) {
    // Anything outside 1 to Rows() becomes 0, and gridsChanged is sent even when nothing changed.
    selectedRow_ = row >= 1 && row <= Rows() ? row : 0;
    emit gridsChanged();
}

void HexaPresenter::selectRow(std::int64_t row) {
    setSelected(row);
    // Reads the clamped selection, so an out-of-range row empties the fields and disables Edit.
    ReadLine(selectedRow_);
}

void HexaPresenter::moveSelection(std::int64_t delta) {
    const std::int64_t rows = Rows();
    if (rows == 0 || delta == 0) return;
    std::int64_t r = selectedRow_;
    // With no selection, moving down starts before row 1 and moving up after the last: delta 1
    // selects row 1, delta -1 the last row.
    if (r == 0) r = delta > 0 ? 0 : rows + 1;
    // Saturate rather than overflow on Home/End style jumps.
    r = delta > 0 ? (r > rows - delta ? rows : r + delta) : (r < 1 - delta ? 1 : r + delta);
    if (r == selectedRow_) return;
    selectRow(r);
    // Scrolls only as needed: with 13 rows visible from row 1, selecting row 14 makes row 2 the
    // top.
    if (r < topRow_) setTopRow(r);
    else if (r >= topRow_ + visibleRows_)
        setTopRow(r - visibleRows_ + 1);
}

void HexaPresenter::ReadLine(std::int64_t row) {
    if (row < 1) {
        for (QString& f : fields_) f.clear();
        editEnabled_ = false;
        emit changed();
        return;
    }
    std::uint8_t bytes[16];
    const int n = rowBytes(row, bytes);
    // In hexadecimal the fields take the byte cells' texts as they are, so a
    // row written back reads again as it was typed.
    std::array<QString, kFields> cells;
    if (CurrentMode == NumberModes::Hexa) rowCells(row, Cells::Bytes, cells);
    for (int i = 0; i < kFields; ++i) {
        // Fields past the row's bytes get no value: empty in hexadecimal, 0 in the other modes.
        const std::optional<std::uint8_t> b = i < n ? std::optional<std::uint8_t>(bytes[i]) : std::nullopt;
        fields_[static_cast<std::size_t>(i)] = CurrentMode == NumberModes::Hexa
                                                   ? cells[static_cast<std::size_t>(i)]
                                                   : NumberModes::fieldText(b, CurrentMode);
    }
    editEnabled_ = true;
    emit changed();
}

void HexaPresenter::DisplayByte(std::optional<std::int64_t> value) {
    inspector_ = ByteInspector::texts(value);
    emit changed();
}

void HexaPresenter::ModeBtn_Action(NumberModes::Mode mode) {
    if (mode == CurrentMode) return;
    // Fields convert before CurrentMode changes, since convert needs the old mode; the inspector
    // then reads the focused field in the new one.
    for (QString& f : fields_) f = NumberModes::convert(f, CurrentMode, mode);
    CurrentMode = mode;
    DisplayByte(NumberModes::fieldValue(field(CurrentField), CurrentMode));
}

void HexaPresenter::HexEdit_GotFocus(int index) {
    if (index < 0 || index >= kFields) return;
    CurrentField = index;
    DisplayByte(NumberModes::fieldValue(field(index), CurrentMode));
}

void HexaPresenter::HexEdit_TextChange(int index, const QString& text) {
    if (index < 0 || index >= kFields) return;
    fields_[static_cast<std::size_t>(index)] = text;
    // The inspector follows typing only while modifying, not while inspecting.
    if (FlagEdit) DisplayByte(NumberModes::fieldValue(text, CurrentMode));
}

KeyFilter::Decision HexaPresenter::HexEdit_KeyDown(int key, int modifiers, const QString& text) {
    const KeyFilter::Decision d = KeyFilter::decide(key, modifiers, text, CurrentMode);
    if (d == KeyFilter::Decision::Refuse) {
        if (auto s = app::res::Basso()) s->Play();
    }
    return d;
}

void HexaPresenter::EditBtn_Action(bool flagModify) {
    // Off while no row is read and while inspecting, so a press here either starts the editor or,
    // with FlagEdit set, writes.
    if (!editEnabled_) return;
    if (FlagEdit) {
        writeBack();
        return;
    }
    // The row is fixed here: the grids are disabled until the editor ends,
    // and the write goes to this row whatever happens to the selection.
    editRow_ = selectedRow_;
    fieldsEnabled_ = true;
    HexEdit_GotFocus(0);
    emit focusRequested(0);
    cancelEnabled_ = true;
    gridsEnabled_ = false;
    // Writing allowed: the button turns to Modify and the next press writes; otherwise the fields
    // only inspect, Edit is disabled, and Cancel or endEdit ends it.
    if (flagModify) {
        editCaption_ = QStringLiteral("Modify");
        FlagEdit = true;
    } else {
        editEnabled_ = false;
        editCaption_ = QStringLiteral("…");
    }
    emit changed();
}

void HexaPresenter::refuse(const QString& message) {
    platform::Beep();
    platform::MsgBox(message);
}

void HexaPresenter::writeBack() {
    if (!doc_ || editRow_ < 1 || editRow_ > doc_->rowCount()) {
        refuse(kCannotWrite);
        return;
    }
    const std::int64_t offset = HexaDocument::rowOffset(editRow_);
    // A short last row: if it starts 8 bytes before the file's end, only 8 fields are read and
    // written.
    const int count = static_cast<int>(std::min<std::int64_t>(HexaDocument::kRowBytes, doc_->size() - offset));
    std::uint8_t bytes[HexaDocument::kRowBytes];
    WrittenRow cells;
    cells.count = count;
    // The whole row or nothing: one value that is not a byte stops it all.
    for (int i = 0; i < count; ++i) {
        const auto b = NumberModes::byteOf(field(i), CurrentMode);
        // Every refusal returns with the editor still open, so the user can correct the fields and
        // press again.
        if (!b) {
            refuse(kNotAByte);
            return;
        }
        bytes[i] = *b;
        // The cells take the field as typed in its own notation, the value's
        // digits or character in the other: "a" stays "a", 7 shows as "7".
        const auto at = static_cast<std::size_t>(i);
        cells.bytes[at] = CurrentMode == NumberModes::Hexa ? field(i) : NumberModes::hex(*b);
        cells.characters[at] = CurrentMode == NumberModes::Ascii ? field(i) : NumberModes::chr(*b);
    }
    HexFileIdentity now;
    const RowWriter::Result r = RowWriter::write(doc_->descriptor(), doc_->identity(), editRow_, bytes, count, &now);
    switch (r) {
    case RowWriter::Result::Written: break;
    case RowWriter::Result::Gone: refuse(kGone); return;
    case RowWriter::Result::Unmounted: refuse(kUnmounted); return;
    case RowWriter::Result::NotAllowed: refuse(kNotAllowed); return;
    case RowWriter::Result::Locked: refuse(kLocked); return;
    case RowWriter::Result::ReadOnly: refuse(kReadOnly); return;
    case RowWriter::Result::Running: refuse(kRunning); return;
    case RowWriter::Result::Changed: refuse(kChanged); return;
    case RowWriter::Result::CannotOpen:
    case RowWriter::Result::WriteFailed: refuse(kCannotWrite); return;
    }
    // The document takes the identity after the write, and the typed texts cover the row's cells
    // until a load clears written_.
    doc_->rowWritten(editRow_, now);
    written_[editRow_] = std::move(cells);
    // Back to browsing with Edit still enabled, so the row can be edited again.
    editCaption_ = QStringLiteral("Edit");
    cancelEnabled_ = false;
    gridsEnabled_ = true;
    FlagEdit = false;
    fieldsEnabled_ = false;
    emit gridsChanged();
    emit changed();
}

void HexaPresenter::CancelBtn_Action() {
    editCaption_ = QStringLiteral("Edit");
    editEnabled_ = false;
    cancelEnabled_ = false;
    gridsEnabled_ = true;
    FlagEdit = false;
    for (QString& f : fields_) f.clear();
    fieldsEnabled_ = false;
    inspector_ = {};
    emit changed();
}

void HexaPresenter::endEdit() {
    // Nothing to end unless modifying or inspecting; inspecting sets only cancelEnabled_.
    if (!FlagEdit && !cancelEnabled_) return;
    FlagEdit = false;
    editCaption_ = QStringLiteral("Edit");
    // The fields keep their texts but Edit stays disabled until a row is read again.
    editEnabled_ = false;
    cancelEnabled_ = false;
    gridsEnabled_ = true;
    emit changed();
}

}  // namespace hexview
