#pragma once
// The edit field of a text annotation: a one-line field laid over the window
// at the text, shown when the text is added and on a double click. Every
// keystroke goes into the annotation, so nothing typed is lost; Return or
// leaving the field closes it. Its place is set when it opens, never from a
// paint. One field per annotation; it closes when the annotation goes.
class QLineEdit;
class TAnnotation;
class TObjectHost;
class TWindow;

QLineEdit* OpenTextAnnotationEditor(TAnnotation* text, TWindow* window);
// The open field of an annotation, or null.
QLineEdit* TextAnnotationEditor(const TAnnotation* text);
// Opens the field whenever a text annotation made by the window commands joins its window.
void InstallTextAnnotationEditor();
