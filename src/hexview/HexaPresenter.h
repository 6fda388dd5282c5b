#pragma once
// The behaviour of the hexadecimal view, shared by its two presentations:
// the loaded file, the one selected row and scroll position that the three
// grids show, the 16 row fields with their number mode, the byte inspector
// and the row editor. No widgets: the windows draw this state and hand the
// user's actions to it, and tests drive it directly.
#include "hexview/ByteInspector.h"
#include "hexview/HexaDocument.h"
#include "hexview/KeyFilter.h"
#include "hexview/NumberModes.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace platform {
class HeldItem;
}

namespace hexview {

class HexaPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr int kFields = 16;

    explicit HexaPresenter(QObject* parent = nullptr);
    ~HexaPresenter() override;

    // Loading and emptying. The file is read through the hold it was handed
    // (the row's item as found), never opened again by its name; any other
    // kind of item shows nothing.
    void DisplayHexa(const platform::HeldItem& item);
    void ClearDisplay();
    const HexaDocument* document() const { return doc_.get(); }
    std::int64_t Rows() const { return doc_ ? doc_->rowCount() : 0; }
    // The offset of a row's first byte in upper-case hexadecimal, at least 8 digits.
    static QString addressText(std::int64_t row);
    // The bytes of a row (see HexaDocument::readRow).
    int rowBytes(std::int64_t row, std::uint8_t out[16]) const;
    // The texts the byte grid or the character grid shows in a row's cells;
    // answers how many cells hold something (as rowBytes).
    enum class Cells { Bytes, Characters };
    int rowCells(std::int64_t row, Cells which, std::array<QString, 16>& out) const;

    // The one selection and scroll position of the three grids. Rows count
    // from 1; 0 means no row selected.
    std::int64_t selectedRow() const { return selectedRow_; }
    // Selects a row (none when outside the file) and shows it in the fields.
    void selectRow(std::int64_t row);
    // Up and down arrows, page keys, Home and End in a grid: moves the
    // selection by `delta` rows (clamped to the file) and keeps it in sight.
    void moveSelection(std::int64_t delta);
    std::int64_t topRow() const { return topRow_; }
    void setTopRow(std::int64_t row);
    void setVisibleRows(int rows);
    int visibleRows() const { return visibleRows_; }
    std::int64_t maxTopRow() const;

    // Row fields and inspector.
    void ReadLine(std::int64_t row);
    void DisplayByte(std::optional<std::int64_t> value);
    const QString& field(int i) const { return fields_[static_cast<std::size_t>(i)]; }
    const ByteInspector::Texts& inspector() const { return inspector_; }
    bool fieldsEnabled() const { return fieldsEnabled_; }

    // Number modes.
    void ModeBtn_Action(NumberModes::Mode mode);
    void HexEdit_GotFocus(int index);
    NumberModes::Mode CurrentMode = NumberModes::Hexa;
    int CurrentField = 0;

    // Row editor.
    bool FlagEdit = false;
    // `flagModify` is the setting that allows writing, read at each press.
    void EditBtn_Action(bool flagModify);
    void CancelBtn_Action();
    // Decides a key pressed in a row field; a refused key plays "Basso".
    KeyFilter::Decision HexEdit_KeyDown(int key, int modifiers, const QString& text);
    // The user changed a field's text.
    void HexEdit_TextChange(int index, const QString& text);
    // Ends editing or inspecting when the main window shows another file.
    void endEdit();

    const QString& editCaption() const { return editCaption_; }
    bool editEnabled() const { return editEnabled_; }
    bool cancelEnabled() const { return cancelEnabled_; }
    bool gridsEnabled() const { return gridsEnabled_; }

signals:
    // The fields, inspector, buttons or enabled states changed.
    void changed();
    // The rows, the selection or the scroll position changed.
    void gridsChanged();
    // A file was loaded into the grids.
    void loaded();
    // The editor asks for the keyboard focus in a field, its text selected.
    void focusRequested(int index);

private:
    void writeBack();
    void refuse(const QString& message);
    void setSelected(std::int64_t row);

    std::unique_ptr<HexaDocument> doc_;
    // The cells of the rows written back since the load, as the write left
    // them: the byte cell as typed (or the value's digits), the character
    // cell the value's character, control characters too. A load shows each
    // byte in one form; a written row keeps what the user wrote until the
    // next load.
    struct WrittenRow {
        int count = 0;
        std::array<QString, kFields> bytes, characters;
    };
    std::map<std::int64_t, WrittenRow> written_;
    std::int64_t selectedRow_ = 0;
    std::int64_t topRow_ = 1;
    int visibleRows_ = 13;
    std::int64_t editRow_ = 0;
    std::array<QString, kFields> fields_;
    ByteInspector::Texts inspector_;
    bool fieldsEnabled_ = true;
    QString editCaption_ = QStringLiteral("Edit");
    bool editEnabled_ = false;
    bool cancelEnabled_ = false;
    bool gridsEnabled_ = true;
};

}  // namespace hexview
