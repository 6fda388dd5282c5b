#pragma once
// A question shown as a sheet of a window: a message, an explanation and up
// to two buttons. The action button is the default one (Return presses it).
#include <QString>

class QWidget;

namespace platform {

class MessageDialog {
public:
    enum class Answer { Action, Alternate, Cancelled };

    QString Message;
    QString Explanation;
    QString ActionButtonCaption = "OK";
    QString alternateActionButtonCaption;
    bool alternateActionButtonVisible = false;

    // Shows the dialog modal to `parent` and waits for an answer.
    Answer ShowModalWithin(QWidget* parent) const;

    // A question for a step that cannot be taken back: "Cancel" is the
    // default button, and only the other one, captioned `go`, goes on.
    static bool confirmWithin(QWidget* parent, const QString& go, const QString& message, const QString& explanation);
};

}  // namespace platform
