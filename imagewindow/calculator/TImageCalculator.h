#pragma once
// The image calculator's window: the entry display, five stack-level
// displays, a selector over the open image windows and 68 buttons, each
// sending one four-character code to the calculator (image/calculator).
// There is at most one calculator; the menu item "Image Calculator" raises
// it or makes it.
#include "app/window/TWindow.h"
#include "image/calculator/CalculatorEngine.h"

#include <QList>
#include <QPointer>
#include <array>

class QComboBox;
class QPushButton;
class TCalculatorDisplay;
class TStackElementDisplay;

class TImageCalculator : public TWindow {
    Q_OBJECT
public:
    TImageCalculator();
    ~TImageCalculator() override;

    // The calculator, or null when none is open.
    static TImageCalculator* Instance();
    // Raises the calculator, making it first when there is none.
    static TImageCalculator* Show();

    TCalculatorEngine& Engine() { return fEngine; }
    QComboBox* Selector() const { return fSelector; }
    TCalculatorDisplay* EntryDisplay() const { return fDisplay; }
    TStackElementDisplay* LevelDisplay(int level) const { return fLevels[level]; }
    QPushButton* Button(const char* objectName) const;
    // The windows the selector offers, oldest first (closed ones drop out).
    QList<TWindow*> ListedWindows() const;
    void RefreshImageList();
    void UpdateStackDisplays();

public slots:
    bool handleCommand(int code) override;
    void selectImage(int index);
    // Edit > Paste: the clipboard's image or number enters the stack.
    void doCommandPaste() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildForm();
    void ConnectButtons();
    void Paste();
    void EngineChanged();
    void ScheduleRefresh();

    TCalculatorEngine fEngine;
    QComboBox* fSelector = nullptr;
    TCalculatorDisplay* fDisplay = nullptr;
    std::array<TStackElementDisplay*, TCalculatorStack::kLevels> fLevels{};
    QList<QPointer<TWindow>> fImageList;
    int fSelectedIndex = 0;
    bool fRefreshPending = false;
};

// Image windows call it when they open: the selector offers them at once.
void ImageCalculatorWindowsChanged();
// The "Image Calculator" item of every window opens or raises the calculator.
void InstallImageCalculator();
