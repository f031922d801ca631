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
    static constexpr const char* kName = "textTailFollower";

    explicit TTextTailFollower(QTextEdit* editor) : QObject(editor), fBar(editor->verticalScrollBar())
    {
        setObjectName(QLatin1String(kName));
        QScrollBar* bar = fBar;
        fAtEnd = bar->value() >= bar->maximum();
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { fAtEnd = value >= bar->maximum(); });
        // The range grows after the text does (the layout may run later):
        // a view that was at the end goes along.
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
            if (fAtEnd)
                bar->setValue(maximum);
        });
    }
    void Follow()
    {
        if (fAtEnd && fBar)
            fBar->setValue(fBar->maximum());
    }

private:
    QPointer<QScrollBar> fBar;
    bool fAtEnd = true;
};

TTextTailFollower* FollowerOf(QTextEdit* editor)
{
    // Found by name: the class has no meta-object of its own to find it by.
    if (QObject* f = editor->findChild<QObject*>(QLatin1String(TTextTailFollower::kName), Qt::FindDirectChildrenOnly))
        return static_cast<TTextTailFollower*>(f);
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
