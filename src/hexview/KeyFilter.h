#pragma once
// Which keys a row field takes in each number mode. Keys that only change
// modifiers and chords with Ctrl, Alt or Meta are not the field's business:
// they go on to the window (menu shortcuts) without a sound.
#include "hexview/NumberModes.h"

#include <QString>

namespace hexview {

class KeyFilter {
public:
    enum class Decision {
        Accept,  // the field handles it
        Refuse,  // the field ignores it and the refusal sound plays
        Ignore,  // not for the field: passed on, silently
    };
    // `key` is a Qt::Key, `modifiers` Qt::KeyboardModifiers, `text` what the
    // key types.
    static Decision decide(int key, int modifiers, const QString& text, NumberModes::Mode mode);
};

}  // namespace hexview
