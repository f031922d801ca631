/*
 * Builds the tool palette and keeps the application's current tool. A button click goes to the
 * signal mapper, which turns the button into its tool code, then through clickedEvent and the
 * clicked signal to selectTool, which stores the code, updates the checked button and has the
 * cursors refreshed. GetCurrentTool, SetCurrentTool and the two icon switches reach the window
 * through gToolWindow; without a palette they report tool 0 or do nothing.
 */
#include "app/floating/ToolWindow.h"
#include "app/window/TWindow.h"
#include "app/floating/ToolIcons.h"
#include "app/services/AppGlobals.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QSignalMapper>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// One palette button. A row with fewer than five entries is padded with zeroed ones, and their
// null name tells the constructor to skip them.
struct TToolButtonDef {
    const char* name;
    int tool;
    const char* picture; // ":/Images/<picture>.png" and "<picture>2.png"
    const char* label;   // shown when the picture is missing
};
constexpr int kToolRows = 4;
// Tool codes must be unique here, because ButtonForTool finds a button by its code. Code 0 must
// stay, since the constructor selects its button without a null check.
const TToolButtonDef kButtons[kToolRows][5] = {
    {{"pointerButton", 0, "pointer", "P"}, {"handToolButton", 19, "HandTool", "H"},
     {"selectionRectButton", 2, "rectselection", "R"}, {"selectionOvalButton", 11, "ovalselection", "O"},
     {"selectionPolygonButton", 4, "polyselection", "SP"}},
    {{"zoomButton", 1, "magnifyingGlass", "Z"}, {"lineToolButton", 25, "LineTool", "L"},
     {"rulerButton", 5, "ruler", "M"}, {"latticeToolButton", 18, "LatticeTool", "#"},
     {"lineTraceToolButton", 26, "LineTrace", "T"}},
    {{"spotMaskButton", 20, "SpotMaskTool", "S"}, {"latticeMaskButton", 21, "LatticeMaskTool", "LM"},
     {"annularMaskButton", 22, "CircularMaskTool", "A"}, {"wedgeMaskButton", 23, "WedgeTool", "W"},
     {"lineMaskButton", 24, "WedgeMask", "LN"}},
    // The point marker: one position, moved by dragging it.
    {{"selectionPointButton", 3, "pointselection", "+"}, {"angleToolButton", 14, "AngleTool", "<"}},
};

QIcon TwoStateIcon(const QString& base)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/Images/%1.png").arg(base), QSize(32, 32), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/Images/%12.png").arg(base), QSize(32, 32), QIcon::Normal, QIcon::On);
    return icon;
}

// Null until a layer installs a handler; until then a tool change updates no cursors.
TToolCursorHandler gCursorHandler = nullptr;
}

// CustomizeWindowHint turns off the default title-bar hints, so only the title requested here
// remains.
Qt::WindowFlags FloatingToolWindowFlags()
{
    return Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;
}

void AcceptCloseOnlyWhileQuitting(QCloseEvent* event)
{
    if (gQuitInProgress)
        event->accept();
    else
        event->ignore();
}

TToolWindow::TToolWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TToolWindow"));
    setWindowTitle(QStringLiteral("Tools"));
    // Five 30 pixel buttons take 150 of the 152 pixels in width, and four rows take 120 of the 130
    // in height.
    setFixedSize(152, 30 * kToolRows + 10);
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("layoutWidget"));
    holder->setGeometry(0, 2, 152, 30 * kToolRows + 10);
    auto* v = new QVBoxLayout(holder);
    v->setObjectName(QStringLiteral("verticalLayout"));
    v->setSpacing(0);
    v->setContentsMargins(0, 0, 0, 0);
    fMapper = new QSignalMapper(this);
    const char* rowNames[kToolRows] = {"horizontalLayout", "horizontalLayout_2", "horizontalLayout_3",
                                       "horizontalLayout_4"};
    for (int r = 0; r < kToolRows; ++r) {
        auto* h = new QHBoxLayout();
        h->setObjectName(QLatin1String(rowNames[r]));
        h->setSpacing(0);
        for (const auto& d : kButtons[r]) {
            if (!d.name)
                continue; // a short row
            auto* b = new QToolButton(holder);
            b->setObjectName(QLatin1String(d.name));
            b->setFixedSize(30, 30);
            b->setIconSize(QSize(32, 32));
            b->setCheckable(true);
            // Auto-exclusive buttons form one group per parent widget. All of them are children of
            // holder, so the exclusion spans the rows and not just one layout.
            b->setAutoExclusive(true);
            b->setFocusPolicy(Qt::ClickFocus);
            // A shipped picture wins; otherwise the icon is drawn.
            const QIcon icon = TwoStateIcon(QLatin1String(d.picture));
            // An icon without any available size counts as missing.
            b->setIcon(icon.availableSizes().isEmpty() ? DrawToolIcon(d.tool) : icon);
            b->setIconSize(QSize(28, 28));
            b->setToolTip(ToolTipForTool(d.tool));
            // The region tools draw through the selections layer: without
            // its factory they would make nothing, so they stay off.
            const bool regionTool = d.tool == 2 || d.tool == 11 || d.tool == 4 || d.tool == 3;
            // The factory is looked up once, while the palette is being built, so it has to be
            // registered before this constructor runs.
            b->setEnabled(!regionTool || HasSelectionFactory());
            h->addWidget(b);
            connect(b, &QToolButton::clicked, fMapper, qOverload<>(&QSignalMapper::map));
            // The mapping works both ways: a click yields the tool code, and ButtonForTool gets
            // the button back from the code.
            fMapper->setMapping(b, d.tool);
        }
        // Takes up the spare width, so a short row stays packed to the left.
        h->addStretch(1);
        v->addLayout(h);
    }
    setWindowFlags(FloatingToolWindowFlags());
    fRotateIcon = TwoStateIcon(QStringLiteral("rotate"));
    if (fRotateIcon.availableSizes().isEmpty())
        fRotateIcon = DrawRotateIcon();
    fLineTraceIcon = TwoStateIcon(QStringLiteral("LineTrace"));
    if (fLineTraceIcon.availableSizes().isEmpty())
        fLineTraceIcon = DrawToolIcon(26);
    move(2, 30);
    connect(fMapper, &QSignalMapper::mappedInt, this, &TToolWindow::clickedEvent);
    connect(this, &TToolWindow::clicked, this, &TToolWindow::selectTool);
    // The first tool is set directly because selectTool(0) would find the code unchanged and the
    // button pointer still null, and so check nothing.
    fCurrentTool = 0;
    fCurrentButton = ButtonForTool(0);
    fCurrentButton->setChecked(true);
    fCurrentButton->setFocus();
    gToolWindow = this;
}

TToolWindow::~TToolWindow()
{
    // If another palette has taken over the global pointer, destroying this one must not clear it.
    if (gToolWindow == this)
        gToolWindow = nullptr;
}

QToolButton* TToolWindow::ButtonForTool(int tool) const
{
    return qobject_cast<QToolButton*>(fMapper->mapping(tool));
}

// Does not emit clicked, so a change made through SetCurrentTool reaches the cursor handler but
// not the listeners of that signal.
void TToolWindow::selectTool(int tool)
{
    // Code 9 is an alias of line trace. It is replaced before the comparison, so asking for 9
    // while 26 is current counts as no change.
    if (tool == 9)
        tool = 26;
    if (tool != fCurrentTool) {
        if (fCurrentButton)
            fCurrentButton->setChecked(false);
        fCurrentTool = tool;
        // Null for a code that has no button, such as 10; the code is still kept as the current
        // tool.
        fCurrentButton = ButtonForTool(tool);
        if (fCurrentButton)
            fCurrentButton->setChecked(true);
        // Must follow the assignment above, because UpdateToolCursors reads the tool back through
        // GetCurrentTool.
        UpdateToolCursors();
    } else if (fCurrentButton) {
        // Choosing the current tool again keeps its button checked and skips the cursor update.
        fCurrentButton->setChecked(true);
    }
}

// Only the picture changes; the button stays mapped to code 26. An icon without sizes is not
// applied, so the button keeps the picture it has.
void TToolWindow::ShowLineTraceIcon(bool lineTrace)
{
    if (QToolButton* b = ButtonForTool(26))
        if (!(lineTrace ? fLineTraceIcon : fRotateIcon).availableSizes().isEmpty())
            b->setIcon(lineTrace ? fLineTraceIcon : fRotateIcon);
}

void TToolWindow::setVisible(bool visible)
{
    // Re-setting flags re-creates the native window, so only when they differ.
    const Qt::WindowFlags wanted =
        windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // Has to come before the base call, since changing the flags of a visible widget hides it.
    if (wanted != windowFlags())
        setWindowFlags(wanted);
    QWidget::setVisible(visible);
}

void TToolWindow::closeEvent(QCloseEvent* event) { AcceptCloseOnlyWhileQuitting(event); }

int GetCurrentTool() { return gToolWindow ? gToolWindow->CurrentTool() : 0; }

void SetCurrentTool(int tool)
{
    if (gToolWindow)
        gToolWindow->selectTool(tool);
}

void ShowLineTraceToolIcon()
{
    if (gToolWindow)
        gToolWindow->ShowLineTraceIcon(true);
}

void ShowRotateToolIcon()
{
    if (gToolWindow)
        gToolWindow->ShowLineTraceIcon(false);
}

// Gives the arrow to the tools not listed, among them the point marker, the angle tool and the
// masks.
Qt::CursorShape CursorShapeForTool(int tool)
{
    switch (tool) {
    case 2: case 4: case 5: case 11: case 25: case 26: return Qt::CrossCursor;
    case 10: return Qt::WhatsThisCursor;
    case 19: return Qt::OpenHandCursor;
    default: return Qt::ArrowCursor; // the zoom cursor is a picture the image windows set
    }
}

// There is a single slot, so a layer that wants the earlier handler to keep running must fetch it
// with ToolCursorHandler before installing its own.
void SetToolCursorHandler(TToolCursorHandler handler) { gCursorHandler = handler; }
TToolCursorHandler ToolCursorHandler() { return gCursorHandler; }

void UpdateToolCursors()
{
    if (gCursorHandler)
        gCursorHandler(GetCurrentTool());
}
