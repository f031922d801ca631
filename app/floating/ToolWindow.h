#pragma once
// The floating tool palette holding the one application-wide current tool.
#include <QIcon>
#include <QWidget>

class QSignalMapper;
class QToolButton;

class TToolWindow : public QWidget {
    Q_OBJECT
public:
    explicit TToolWindow(QWidget* parent = nullptr);
    ~TToolWindow() override;
    int CurrentTool() const { return fCurrentTool; }
    QToolButton* CurrentButton() const { return fCurrentButton; }
    QToolButton* ButtonForTool(int tool) const;
    void ShowLineTraceIcon(bool lineTrace);
    void setVisible(bool visible) override;
public slots:
    void selectTool(int tool);
    void clickedEvent(int tool) { emit clicked(tool); }
signals:
    void clicked(int tool);
protected:
    void closeEvent(QCloseEvent* event) override;
private:
    QIcon fRotateIcon, fLineTraceIcon;
    QSignalMapper* fMapper = nullptr;
    int fCurrentTool = 0;
    QToolButton* fCurrentButton = nullptr;
};

int GetCurrentTool();
void SetCurrentTool(int tool);
void ShowLineTraceToolIcon();
void ShowRotateToolIcon();
// Cursor of every document window from the current tool; the window layers
// register a cursor setter through SetToolCursorHandler, each calling the
// one it found installed.
void UpdateToolCursors();
Qt::CursorShape CursorShapeForTool(int tool);
using TToolCursorHandler = void (*)(int tool);
void SetToolCursorHandler(TToolCursorHandler handler);
// The handler in force, for a layer that adds its windows to it.
TToolCursorHandler ToolCursorHandler();

// Close handler shared by the floating windows: closes only while quitting.
void AcceptCloseOnlyWhileQuitting(QCloseEvent* event);
// The window flags of a floating tool window without title buttons.
Qt::WindowFlags FloatingToolWindowFlags();
