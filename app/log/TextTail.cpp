#include "app/log/TextTail.h"

#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Follows the end of an editor's text while the view is at the end: the
// reader's scrolling decides, each append keeps what the reader chose.
class TTextTailFollower : public QObject {
public:
    explicit TTextTailFollower(QTextEdit* editor) : QObject(editor), fBar(editor->verticalScrollBar())
    {
        fAtEnd = fBar->value() >= fBar->maximum();
        connect(fBar, &QScrollBar::valueChanged, this, [this](int value) { fAtEnd = value >= fBar->maximum(); });
        // The range grows after the text does (the layout may run later):
        // a view that was at the end goes along.
        connect(fBar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
            if (fAtEnd)
                fBar->setValue(maximum);
        });
    }
    bool AtEnd() const { return fAtEnd; }
    void Follow()
    {
        if (fAtEnd)
            fBar->setValue(fBar->maximum());
    }

private:
    QPointer<QScrollBar> fBar;
    bool fAtEnd = true;
};

TTextTailFollower* FollowerOf(QTextEdit* editor)
{
    if (auto* f = editor->findChild<TTextTailFollower*>(QString(), Qt::FindDirectChildrenOnly))
        return f;
    return new TTextTailFollower(editor);
}

} // namespace

void AppendTextAtEnd(QTextEdit* editor, const QString& text)
{
    if (!editor || text.isEmpty())
        return;
    TTextTailFollower* follower = FollowerOf(editor);
    QTextCursor end(editor->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    follower->Follow();
    editor->viewport()->update();
}
