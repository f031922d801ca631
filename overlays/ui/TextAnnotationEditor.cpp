/*
 * Edits a text annotation in place through a line edit laid over its window.
 * OpenTextAnnotationEditor creates the field and records it in the Editors map; Return, loss of
 * focus and the end of the annotation all lead to CloseEditor. The map holds QPointers because the
 * parent widget owns the fields and may delete them first.
 */
#include "overlays/ui/TextAnnotationEditor.h"

#include <QFont>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <algorithm>
#include <map>

#include "app/window/TWindow.h"
#include "overlays/annotations/TAnnotation.h"

namespace text_annotation_editor {

std::map<const TAnnotation*, QPointer<QLineEdit>>& Editors()
{
    static std::map<const TAnnotation*, QPointer<QLineEdit>> editors;
    return editors;
}

void CloseEditor(const TAnnotation* text)
{
    auto& editors = Editors();
    auto it = editors.find(text);
    if (it == editors.end())
        return;
    if (QLineEdit* e = it->second.data()) {
        // Hiding a focused field can emit editingFinished and re-enter this function before the
        // entry is erased. Deletion is deferred because the call may come from one of the field's
        // own signals.
        e->disconnect(); // no signal may reach the annotation from here on
        e->hide();
        e->deleteLater();
    }
    editors.erase(it);
}

void OnTextJoined(TAnnotation* text, TObjectHost* host)
{
    if (auto* window = dynamic_cast<TWindow*>(host))
        OpenTextAnnotationEditor(text, window);
}

} // namespace text_annotation_editor

QLineEdit* TextAnnotationEditor(const TAnnotation* text)
{
    auto& editors = text_annotation_editor::Editors();
    auto it = editors.find(text);
    return it == editors.end() ? nullptr : it->second.data();
}

QLineEdit* OpenTextAnnotationEditor(TAnnotation* text, TWindow* window)
{
    using namespace text_annotation_editor;
    if (!text || !window || text->GetShape() != TAnnotation::kText)
        return nullptr;
    if (QLineEdit* open = TextAnnotationEditor(text)) {
        open->setFocus();
        return open;
    }
    // Content coordinates are those of the central widget.
    QWidget* surface = window->centralWidget() ? window->centralWidget() : window;
    auto* edit = new QLineEdit(text->Text(), surface);
    edit->setObjectName(QStringLiteral("annotationTextEdit"));
    QFont font(text->FontFamily());
    font.setPointSize(text->TextSize());
    edit->setFont(font);
    const QRectF box = text->ScreenTextBox();
    const int h = edit->sizeHint().height();
    // Leaves 100 pixels for typing: text 60 wide gives 160, an empty text the minimum of 120.
    const int w = std::max(edit->fontMetrics().horizontalAdvance(text->Text()) + 100, 120);
    // With the box's bottom at 80 and a height of 24 the field spans 60 to 84.
    edit->setGeometry(int(box.left()), int(box.bottom()) - h + 4, w, h);
    edit->selectAll();
    Editors()[text] = edit;
    // The handlers below hold a bare pointer to the annotation, so the field must be closed when
    // it goes.
    text->SetDestroyedHandler([text] { CloseEditor(text); });
    QPointer<TWindow> owner(window);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [text, owner](const QString& typed) {
        text->SetText(typed);
        if (owner)
            owner->update();
    });
    auto finish = [text] { CloseEditor(text); };
    QObject::connect(edit, &QLineEdit::returnPressed, edit, finish);
    QObject::connect(edit, &QLineEdit::editingFinished, edit, finish);
    edit->show();
    edit->setFocus();
    return edit;
}

void InstallTextAnnotationEditor() { TAnnotation::SetTextJoinedHandler(&text_annotation_editor::OnTextJoined); }
