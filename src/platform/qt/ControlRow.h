#pragma once
// One row of a window's control table: what a control is, where it sits and
// what it first shows. A window holds its controls as one constant array of
// rows, in the order the controls are created, and hands it to ControlSet,
// which builds them; the window then wires the built controls by their ids.
//
// Places are in the window's coordinates, whatever holds the control: a
// control inside a group box or a tab page is placed relative to it by the
// builder, so each row reads the same as the window's drawing of its layout.
// A place is drawn for the size its holder has when the table is built; a
// row says in its flags how it follows a holder that grows or shrinks, and
// whether it grows to show a text only known when the window runs. The
// builder alone places the rows, first and every time after, so the table
// is what the window shows.
#include <QRgb>
#include <Qt>

#include <span>

namespace platform {

// What a row builds.
enum class ControlKind {
    Label,          // QLabel with the row's text
    Picture,        // QLabel for a picture the window sets
    CheckBox,       // QCheckBox
    PopupMenu,      // QComboBox offering the row's rows
    ComboField,     // editable QComboBox: the row's rows plus free typing, no completion
    TextField,      // QLineEdit
    PasswordField,  // QLineEdit that masks what is typed
    PushButton,     // QPushButton
    ToolButton,     // QToolButton with the row's text
    GroupBox,       // QGroupBox titled with the row's text; holds the rows that name it
    Placard,        // QFrame drawn as a panel
    ListBox,        // QListWidget
    ProgressBar,    // QProgressBar
    TabPanel,       // QTabWidget; holds its TabPage rows
    TabPage,        // a page of its TabPanel, titled with the row's text
    Own,            // a control of the window's own class, made by the window
};

// Settings of a row beyond its kind, combined with |.
enum class ControlFlag : unsigned {
    Disabled = 1u << 0,
    Hidden = 1u << 1,
    Checked = 1u << 2,
    WordWrap = 1u << 3,
    Selectable = 1u << 4,      // a text the mouse can select
    NoFocus = 1u << 5,         // a button that leaves the focus where it is
    DefaultButton = 1u << 6,   // Return presses it
    NotAutoDefault = 1u << 7,  // a button that never becomes the default one
    PlainText = 1u << 8,       // a text shown as the characters it holds, never as markup
    Faint = 1u << 9,           // a text in the palette's shade for notes, not the window's text colour
    // How a row follows its holder's size beyond the one it was drawn for:
    // its width or height grows and shrinks with the holder's, or it keeps
    // its distance to the holder's right or bottom edge. None: it keeps its
    // place from the top left corner.
    GrowsWide = 1u << 10,
    GrowsHigh = 1u << 11,
    StaysRight = 1u << 12,
    StaysBottom = 1u << 13,
    // A label whose text is only known at run time and may need more room
    // than its place gives: ControlSet::fitTexts grows it (see there).
    FitsText = 1u << 14,
};

struct ControlFlags {
    unsigned bits = 0;
    constexpr ControlFlags() = default;
    constexpr ControlFlags(ControlFlag f) : bits(unsigned(f)) {}
    constexpr bool has(ControlFlag f) const { return (bits & unsigned(f)) != 0; }
};

constexpr ControlFlags operator|(ControlFlags a, ControlFlags b) {
    ControlFlags r;
    r.bits = a.bits | b.bits;
    return r;
}
// Two flags alone: an operator on enumerations is looked up only with them.
constexpr ControlFlags operator|(ControlFlag a, ControlFlag b) { return ControlFlags(a) | ControlFlags(b); }

// A control's text: the system font unless a size, bold or italic is given,
// in the palette's colour unless an ink is.
struct ControlFont {
    int points = 0;      // size in points, 0: the system's
    int pixels = 0;      // size in pixels, 0: the system's
    double scale = 1.0;  // the size as a part of the system's, for small print
    bool bold = false;
    bool italic = false;
    QRgb ink = 0;  // the text's colour as qRgb(...); 0, which is transparent: the palette's
};

// Left, top, width and height in the window's coordinates. A tab page's
// left and top are where its corner lies in the window; its size is the
// panel's business.
struct ControlPlace {
    int left = 0, top = 0, width = 0, height = 0;
};

// The parent of a row placed on the window itself.
inline constexpr int kOnWindow = -1;

struct ControlRow {
    int id;  // the window's id of this control: its index in the table
    ControlKind kind;
    const char* name;  // the control's object name; "" for none
    int parent;        // id of the row that holds it, or kOnWindow
    ControlPlace place;
    const char* text = nullptr;           // caption, title or first text (UTF-8)
    std::span<const char* const> rows{};  // the rows of a menu
    ControlFont font{};
    ControlFlags flags{};
    Qt::Alignment align{};  // the text's alignment; none: the kind's own
    int index = -1;         // a member's index in its control array, as the property "index"
    // For a right-aligned label that fits its text: the leftmost point, in
    // the window's coordinates, it may grow to. 0: its place's left.
    int reach = 0;
    // For a label that wraps a text known at run time into a place of fixed
    // size: the lines it holds, as high as they are in the font it is shown
    // in. 0: as high as the table draws it, or as its text needs.
    int lines = 0;
};

// True when every row's id is its index, and every row is held by one built
// before it: the table can then be read as the window's order of creation.
constexpr bool isInCreationOrder(std::span<const ControlRow> rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id != int(i)) return false;
        if (rows[i].parent != kOnWindow && (rows[i].parent < 0 || rows[i].parent >= int(i))) return false;
    }
    return true;
}

}  // namespace platform
