/*
 * Runs the calculator window around a reverse Polish engine. Buttons and keys become
 * four-character command codes that meet in handleCommand, while the image selector and Paste
 * enter operands directly. The engine reports back through its changed handler, which hands the
 * stack levels to the displays and repaints them. The selector mirrors the global window list
 * through guarded pointers and is mostly rebuilt from the event loop, after windows have finished
 * opening or closing. The constructor's order matters, because the form must exist before anything
 * fills, connects or repaints it.
 */
#include "imagewindow/calculator/TImageCalculator.h"

#include "app/window/ApplicationCommands.h"
#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/TObject.h"
#include "core/numerics/TString.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/calculator/CalculatorDisplays.h"
#include "imagewindow/dialogs/TCreateNewImageDialog.h"
#include "plots/TGraphWindow.h"
#include "stack/TImage3D.h"
#include "stack/TStackImage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalMapper>
#include <QTimer>
#include <QVBoxLayout>

namespace image_calculator {

// Does not own the window. The constructor sets it and the destructor clears it, so Show builds a
// new calculator once the old one has been destroyed.
TImageCalculator* gCalculator = nullptr;

struct TButtonRow {
    // Becomes the button's object name, by which Button finds it again, so it must be unique.
    const char* name;
    const char* label; // UTF-8
    // A multi-character constant holding four characters in one integer; the compilers in common
    // use put the last character in the lowest byte.
    std::uint32_t code;
    int grid, row, column; // grid 0: alone
};

// BuildForm creates a button for each row and ConnectButtons wires it. A new row needs a grid from
// 1 to 9 and a free cell, unless BuildForm places its code by hand as it does for 'cnew' and
// 'cwin'.
const TButtonRow kButtons[] = {
    {"buttonFFT", "FT", 'cfft', 1, 0, 0},
    {"buttonMin", "Min", 'cmin', 1, 0, 1},
    {"buttonMean", "Mean", 'cmen', 1, 0, 2},
    {"buttonFFT1", "FT \u207B\u00B9", 'cift', 1, 1, 0},
    {"buttonMax", "Max", 'cmax', 1, 1, 1},
    {"buttonStdv", "Stdv", 'cstd', 1, 1, 2},
    {"buttonMod", "Mod", 'cmod', 2, 0, 0},
    {"buttonReal", "Real", 'crl ', 2, 0, 1},
    {"buttonPhase", "Phase", 'cphs', 2, 1, 0},
    {"buttonImag", "Imag", 'cima', 2, 1, 1},
    {"buttonInten", "Inten.", 'mdsq', 2, 2, 0},
    {"buttonConj", "Conj.", 'conj', 2, 2, 1},
    {"buttonComplexXY", "x + iy", 'cxiy', 3, 0, 0},
    {"buttonEqualsX", "= x", 'eqx ', 3, 0, 1},
    {"buttonEqualsComplexXY", "= x + iy", 'eqxy', 3, 0, 2},
    {"buttonXeIY", "x e (iy)", 'cxey', 3, 1, 0},
    {"buttonCeiling", "ceiling", 'ceil', 3, 1, 1},
    {"buttonFloor", "floor", 'flor', 3, 1, 2},
    {"pushButtonShowImage", "Show Image in Window", 'cwin', 0, 0, 0},
    {"buttonNew", "New", 'cnew', 0, 0, 0},
    {"buttonXpow2", "x \u00B2", 'cx2 ', 4, 0, 0},
    {"buttonXpow3", "x \u00B3", 'cx3 ', 4, 0, 1},
    {"buttonXpowY", "x\u207F", 'cxn ', 4, 0, 2},
    {"buttonRoot2", "x \u00BD", 'c2rt', 4, 1, 0},
    {"buttonRoot3", "x \u2153", 'c3rt', 4, 1, 1},
    {"buttonRootN", "x \u00B9\u2044 \u207F", 'cnrt', 4, 1, 2},
    {"buttonFactorial", "x !", 'cfct', 5, 0, 0},
    {"buttonRnd", "Rnd", 'crnd', 5, 0, 1},
    {"buttonInverse", "1 / x", 'c1/x', 5, 1, 0},
    {"buttonPercent", "%", 'cal%', 5, 1, 1},
    {"buttonRoll", "Roll", 'roll', 6, 0, 0},
    {"buttonPlusMinus", "+/-", 'c+/-', 6, 0, 1},
    {"buttonRad", "Rad", 'crad', 6, 0, 2},
    {"buttonSwap", "Swap", 'swap', 6, 1, 0},
    {"buttonPi", "\u03C0", 'cpi ', 6, 1, 1},
    {"buttonDeg", "Deg", 'cdeg', 6, 1, 2},
    {"button7", "7", 'cal7', 7, 0, 0},
    {"button8", "8", 'cal8', 7, 0, 1},
    {"button9", "9", 'cal9', 7, 0, 2},
    {"button4", "4", 'cal4', 7, 1, 0},
    {"button5", "5", 'cal5', 7, 1, 1},
    {"button6", "6", 'cal6', 7, 1, 2},
    {"button1", "1", 'cal1', 7, 2, 0},
    {"button2", "2", 'cal2', 7, 2, 1},
    {"button3", "3", 'cal3', 7, 2, 2},
    {"button0", "0", 'cal0', 7, 3, 0},
    {"buttonPeriod", ".", 'cal.', 7, 3, 1},
    {"buttonExp", "Exp", 'cexp', 7, 3, 2},
    {"buttonPlus", "+", 'cal+', 8, 0, 0},
    {"buttonAC", "AC", 'caAC', 8, 0, 1},
    {"buttonMinus", "-", 'cal-', 8, 1, 0},
    {"buttonC", "C", 'calC', 8, 1, 1},
    {"buttonMultiply", "x", 'cal*', 8, 2, 0},
    {"buttonDrop", "Drop", 'Drop', 8, 2, 1},
    {"buttonDivide", "/", 'cal/', 8, 3, 0},
    {"buttonEnter", "Enter", 'Entr', 8, 3, 1},
    {"buttonSin", "sin", 'sin ', 9, 0, 0},
    {"buttonCos", "cos", 'cos ', 9, 0, 1},
    {"buttonTan", "tan", 'tan ', 9, 0, 2},
    {"buttonSin1", "sin \u207B\u00B9", 'asin', 9, 1, 0},
    {"buttonCos1", "cos \u207B\u00B9", 'acos', 9, 1, 1},
    {"buttonTan1", "tan \u207B\u00B9", 'atan', 9, 1, 2},
    {"buttonLog10", "log10", 'lg10', 9, 2, 0},
    {"buttonLog2", "log2", 'log2', 9, 2, 1},
    {"buttonLogE", "logE", 'loge', 9, 2, 2},
    {"button10x", "10 \u207F", '10x ', 9, 3, 0},
    {"button2x", "2 \u207F", '2x  ', 9, 3, 1},
    {"buttonEx", "e \u207F", 'ex  ', 9, 3, 2},
};

} // namespace image_calculator

TImageCalculator* TImageCalculator::Instance() { return image_calculator::gCalculator; }

TImageCalculator* TImageCalculator::Show()
{
    // The constructor registers the new window itself, so a second call finds it here and only
    // brings it to the front.
    if (auto* c = image_calculator::gCalculator) {
        c->raise();
        c->MakeFront();
        c->raise();
        return c;
    }
    auto* c = new TImageCalculator;
    c->show();
    return c;
}

TImageCalculator::TImageCalculator()
{
    // Set first, so that Instance already answers while the rest of the window is being built.
    image_calculator::gCalculator = this;
    BuildForm();
    SetTitle(QStringLiteral(" Reverse Polish Notation Image/Number Calculator"));
    TCalculatorEngine::THandlers handlers;
    // Both handlers capture this, which is sound because the engine is a member and does not
    // outlive the window.
    handlers.changed = [this] { EngineChanged(); };
    handlers.newImage = [this]() -> std::unique_ptr<TImage> { return AskNewImage(this); };
    fEngine.SetHandlers(std::move(handlers));
    // Needs the selector made by BuildForm. The buttons and the selector are connected only
    // afterwards, so this first filling enters no image.
    RefreshImageList();
    ConnectButtons();
    SetupMenuCallBacks();
    EngineChanged(); // also marks Rad or Deg for the process-wide angle mode
}

TImageCalculator::~TImageCalculator()
{
    // Compared first, so that destroying one calculator cannot unregister another.
    if (image_calculator::gCalculator == this)
        image_calculator::gCalculator = nullptr;
    // The displays point into the stack, which goes with the engine.
    for (TStackElementDisplay* d : fLevels)
        if (d)
            d->SetOperand(nullptr);
    // The child widgets are deleted by the base class, after the engine member has gone; without
    // this they would hold dangling pointers in between.
    if (fDisplay)
        fDisplay->SetEngine(nullptr);
}

void TImageCalculator::BuildForm()
{
    // Returns a copy of the font in another size and leaves the window's own font alone.
    auto pointFont = [](const QFont& base, int points) {
        QFont f = base;
        f.setPointSize(points);
        return f;
    };
    setFont(QFont(QStringLiteral("MS Shell Dlg 2"), 9));
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    auto* stackBox = new QGroupBox(QStringLiteral("Stack"), central);
    stackBox->setObjectName(QStringLiteral("stackDisplay"));
    stackBox->setFont(pointFont(font(), 8));
    auto* stackGrid = new QGridLayout(stackBox);
    stackGrid->setVerticalSpacing(0);
    const char* labels[] = {"x:", "y:", "2:", "3:", "4:"};
    // Runs from the highest level down, so that x, level 0, takes the bottom row next to the keys
    // being entered. The labels array has five entries, so kLevels must not exceed 5.
    for (int level = TCalculatorStack::kLevels - 1; level >= 0; --level) {
        const int row = TCalculatorStack::kLevels - 1 - level;
        stackGrid->addWidget(new QLabel(QLatin1String(labels[level]), stackBox), row, 0);
        auto* d = new TStackElementDisplay(stackBox);
        d->setObjectName(QStringLiteral("stack%1").arg(level));
        d->setFont(pointFont(font(), 10));
        stackGrid->addWidget(d, row, 1);
        fLevels[level] = d;
    }
    outer->addWidget(stackBox);

    auto* right = new QVBoxLayout;
    auto* inputRow = new QHBoxLayout;
    auto* input = new QLabel(QStringLiteral("Input:"), central);
    input->setFont(pointFont(font(), 8));
    inputRow->addWidget(input);
    fDisplay = new TCalculatorDisplay(central);
    fDisplay->setObjectName(QStringLiteral("display"));
    // Safe to pass before the handlers are set, because the display reads the engine only when it
    // is painted or asked for its text.
    fDisplay->SetEngine(&fEngine);
    inputRow->addWidget(fDisplay, 1);
    right->addLayout(inputRow);

    auto* selectorRow = new QHBoxLayout;
    selectorRow->addWidget(new QLabel(QStringLiteral("Image Selector:"), central));
    fSelector = new QComboBox(central);
    fSelector->setObjectName(QStringLiteral("imageSelector"));
    fSelector->setMinimumWidth(290);
    selectorRow->addWidget(fSelector, 1);
    right->addLayout(selectorRow);

    // Indexed directly by the grid number of a button row, hence ten entries for grids 1 to 9.
    std::array<QGridLayout*, 10> grids{};
    for (auto& g : grids) {
        g = new QGridLayout;
        g->setSpacing(2);
    }
    auto* top = new QHBoxLayout;
    top->addLayout(grids[1]);
    top->addLayout(grids[2]);
    // Grid 3 sits in a column of its own so that the 'cwin' button can be added below it in the
    // loop further down.
    auto* third = new QVBoxLayout;
    third->addLayout(grids[3]);
    top->addLayout(third);
    right->addLayout(top);
    auto* middle = new QHBoxLayout;
    for (int g : {4, 5, 6})
        middle->addLayout(grids[g]);
    right->addLayout(middle);
    auto* bottom = new QHBoxLayout;
    for (int g : {7, 8, 9})
        bottom->addLayout(grids[g]);
    right->addLayout(bottom);

    for (const auto& row : image_calculator::kButtons) {
        auto* b = new QPushButton(QString::fromUtf8(row.label), central);
        b->setObjectName(QLatin1String(row.name));
        b->setFocusPolicy(Qt::NoFocus); // keys go to the calculator
        b->setFont(pointFont(font(), 10));
        // As wide as the label needs, not the style's wide default: nine
        // columns of buttons share the fixed width.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 12);
        // These two act as a pair of lamps for the angle mode; EngineChanged decides which one is
        // checked.
        if (row.code == 'crad' || row.code == 'cdeg')
            b->setCheckable(true);
        // A range test works because the codes differ only in their last character: '.', '/', '*'
        // and '%' sort below '0', and the C of 'calC' sorts above '9'.
        if (row.code >= 'cal0' && row.code <= 'cal9')
            b->setMinimumSize(40, 20);
        // 'cnew' joins the selector row and 'cwin' goes under grid 3; every other button goes to
        // the cell named in its row.
        if (row.code == 'cnew') {
            b->setFont(QFont(QStringLiteral("Lucida Grande"), 10));
            selectorRow->addWidget(b);
        } else if (row.code == 'cwin') {
            b->setMinimumSize(130, 30); // below grid 3, which is wider
            b->setMaximumSize(200, 40);
            third->addWidget(b);
        } else {
            grids[row.grid]->addWidget(b, row.row, row.column);
        }
    }
    outer->addLayout(right, 1);
    setCentralWidget(central);
    setMinimumSize(714, 452);
    // Minimum and maximum width are equal, so only the height can change, between 452 and 500.
    setMaximumSize(714, 500);
    resize(714, 472);
}

void TImageCalculator::ConnectButtons()
{
    // One mapper turns every button's click into its code. It carries the code as an int, and
    // handleCommand casts it back to unsigned before comparing.
    auto* mapper = new QSignalMapper(this);
    for (const auto& row : image_calculator::kButtons)
        if (QPushButton* b = Button(row.name)) {
            mapper->setMapping(b, int(row.code));
            connect(b, &QPushButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
        }
    connect(mapper, &QSignalMapper::mappedInt, this, &TWindow::clickedEvent);
    connect(this, &TWindow::clicked, this, &TImageCalculator::handleCommand);
    // The activated signal comes only from a choice by the user, also when the same entry is
    // chosen again. The setCurrentIndex call in RefreshImageList therefore does not push an image
    // onto the stack.
    connect(fSelector, qOverload<int>(&QComboBox::activated), this, &TImageCalculator::selectImage);
}

QPushButton* TImageCalculator::Button(const char* objectName) const
{
    // Searches the children by object name, so it finds nothing until BuildForm has run; the
    // callers test for null.
    return findChild<QPushButton*>(QLatin1String(objectName));
}

void TImageCalculator::EngineChanged()
{
    // The displays get their operands before anything is repainted, since the pointers from before
    // the change may no longer be valid.
    UpdateStackDisplays();
    if (fDisplay)
        fDisplay->update();
    // Both buttons are set from the process-wide mode. A click toggles a checkable button by
    // itself, and this puts the pair back in step with the real mode.
    const bool radians = CalculatorUsesRadians();
    if (QPushButton* b = Button("buttonRad"))
        b->setChecked(radians);
    if (QPushButton* b = Button("buttonDeg"))
        b->setChecked(!radians);
}

void TImageCalculator::UpdateStackDisplays()
{
    // Fetches each level's operand again after every change; SetOperand also schedules the
    // repaint.
    for (int level = 0; level < TCalculatorStack::kLevels; ++level)
        if (fLevels[level])
            fLevels[level]->SetOperand(fEngine.Stack().At(level));
}

bool TImageCalculator::handleCommand(int code)
{
    // Paste is taken before the base class sees the code, so the scrap goes to the operand stack.
    // Then TWindow has its turn, and the engine gets whatever is left; its result tells whether
    // anyone handled the command.
    if (std::uint32_t(code) == 'past') {
        Paste();
        return true;
    }
    if (TWindow::handleCommand(code))
        return true;
    return fEngine.Command(std::uint32_t(code));
}

void TImageCalculator::doCommandPaste() { Paste(); }

void TImageCalculator::Paste()
{
    // Only the first object of the scrap is used, and its type decides the route; an empty scrap
    // changes nothing.
    TObject* object = FirstScrapObject();
    if (!object)
        return;
    const std::uint32_t type = object->GetType();
    if (type == TImage::kImageKind || type == 'simg') {
        // The type code alone does not prove the class, so the cast is checked and a mismatch
        // enters nothing.
        if (auto* image = dynamic_cast<TImage*>(object))
            fEngine.EnterImage(*image, QStringLiteral("_"));
    } else if (type == TString::kKind) {
        // A number copied as text; other text changes nothing.
        fEngine.EnterText(static_cast<TString*>(object)->ToQString());
    } else if (type == TStackImage::kStackImageKind || type == TImage3D::kVolumeKind) {
        // Stacks and volumes do not fit the operand stack: they open as
        // "untitled" windows of their own.
        PasteScrapObject(object);
    } else {
        SetScrapExported(false);
    }
}

// ---- the image selector

namespace image_calculator_selector {
// The image an image window shows or a graph window plots, when it has pixels.
const TImage* OfferedImage(TWindow* w)
{
    // A null window is allowed, because qobject_cast of null gives null; selectImage relies on
    // this for windows that have closed.
    const TImage* image = nullptr;
    if (auto* iw = qobject_cast<TImageWindow*>(w))
        image = iw->Image();
    else if (auto* gw = qobject_cast<TGraphWindow*>(w))
        image = gw->Image();
    return image && image->HasPixels() ? image : nullptr;
}
} // namespace image_calculator_selector

QList<TWindow*> TImageCalculator::ListedWindows() const
{
    QList<TWindow*> out;
    // Skips windows destroyed since the last refresh, so a position in this result need not match
    // a selector index.
    for (const auto& w : fImageList)
        if (w)
            out << w.data();
    return out;
}

void TImageCalculator::RefreshImageList()
{
    // Clearing the flag first turns a refresh that is still queued into a no-op, since its timer
    // callback tests it again.
    fRefreshPending = false;
    fImageList.clear();
    fSelector->clear();
    fSelectedIndex = 0;
    for (TWindow* w : gWindowList) {
        if (!image_calculator_selector::OfferedImage(w))
            continue;
        // The list and the selector grow together, so entry i of one is always entry i of the
        // other; selectImage depends on that. The connection below is unique because each refresh
        // meets the same windows again.
        fImageList << QPointer<TWindow>(w);
        fSelector->addItem(w->windowTitle());
        // A window that goes is dropped once it has left the window list.
        connect(w, &QObject::destroyed, this, &TImageCalculator::ScheduleRefresh, Qt::UniqueConnection);
    }
    // Selects the last window listed. With none, the count of 0 gives -1, which the combo box
    // takes as no selection.
    fSelectedIndex = fSelector->count() - 1;
    fSelector->setCurrentIndex(fSelectedIndex);
}

void TImageCalculator::ScheduleRefresh()
{
    if (fRefreshPending)
        return;
    // A burst of closings and activations is folded into one refresh. The zero timer waits for the
    // event loop, and having this as its context drops it if the calculator is destroyed first.
    fRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (fRefreshPending)
            RefreshImageList();
    });
}

void TImageCalculator::selectImage(int index)
{
    fSelectedIndex = index;
    if (index < 0 || index >= fImageList.size())
        return;
    // Null once the window has been destroyed. A window that is still open may also have lost its
    // pixels, and both cases rebuild the list below instead of entering an image.
    TWindow* window = fImageList[index].data();
    const TImage* image = image_calculator_selector::OfferedImage(window);
    if (!image) {
        RefreshImageList(); // closed meanwhile
        return;
    }
    // The window cannot be null here, because a null one offers no image.
    fEngine.EnterImage(*image, QString::fromLatin1(window->ShortName()));
}

// ---- keys

void TImageCalculator::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers m = event->modifiers();
    // Done before any command runs, so that code reading the modifier flags sees those of this key
    // press.
    SetModifierFlags(m);
    std::uint32_t code = 0;
    // Qt's digit keys are consecutive and the digit is the lowest byte of the code, so Key_7 gives
    // 'cal0' + 7 = 'cal7'.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        code = 'cal0' + std::uint32_t(key - Qt::Key_0);
    else if (key == Qt::Key_Period)
        code = 'cal.';
    else if (key == Qt::Key_Plus)
        code = 'cal+';
    else if (key == Qt::Key_Minus)
        code = 'cal-';
    else if (key == Qt::Key_Asterisk)
        code = 'cal*';
    else if (key == Qt::Key_Slash)
        code = 'cal/';
    else if (key == Qt::Key_E && !(m & Qt::ControlModifier))
        code = 'cexp';
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        code = 'Entr';
    else if (key == Qt::Key_Delete)
        code = 'dele';
    else if (key == Qt::Key_W && (m & Qt::ControlModifier)) {
        // With Shift the other windows of this kind are closed first, while this one still exists.
        // The return after close() keeps the window from being used again.
        if (m & Qt::ShiftModifier)
            CloseOtherWindowsOfKind(this, Kind());
        close();
        return;
    }
    // Keys without a code, among them E with Ctrl held, go to the base class. A key with a code is
    // consumed even when handleCommand returns false.
    if (code == 0) {
        TWindow::keyPressEvent(event);
        return;
    }
    handleCommand(int(code));
}

bool TImageCalculator::event(QEvent* event)
{
    // Graph and image windows opened or closed since: the selector follows.
    if (event->type() == QEvent::WindowActivate)
        ScheduleRefresh();
    // The event is passed on in every case; the refresh above is only queued and runs later.
    return TWindow::event(event);
}

void ImageCalculatorWindowsChanged()
{
    // Does nothing without a calculator. The refresh waits for the event loop, so a window in the
    // middle of opening or closing has settled, and it is dropped if the calculator goes first.
    if (TImageCalculator* c = TImageCalculator::Instance())
        QTimer::singleShot(0, c, [c] { c->RefreshImageList(); });
}

void InstallImageCalculator()
{
    // Registers the command only; the window is built the first time the command runs.
    RegisterApplicationCommand("actionImage_Calculator", [] { TImageCalculator::Show(); });
}
