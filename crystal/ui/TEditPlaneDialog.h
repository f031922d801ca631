#pragma once
// The lattice plane a crystal draws over its atoms: indices h k l, shown or
// not, colour, opacity, and the atoms on one side hidden. Every change goes
// into the crystal at once and the view repaints; the plane is built again
// only when an index changed. Modeless, one per view. Interface thread only.
#include <QDialog>
#include <QPointer>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QSlider;
class TColorButton;
class TCrystal;

class TEditPlaneDialog : public QDialog {
    Q_OBJECT
public:
    TEditPlaneDialog(TCrystal* crystal, QWidget* parent);
    void LoadSettings();

public slots:
    void applySettings();
    void planeEdited(const QString& text);
    void changeColor(QColor color);

private:
    TCrystal* fCrystal;
    std::int16_t fLast[3] = {0, 0, 0};
    QPointer<QWidget> fView;
    bool fReady = false;
    QCheckBox* fShow = nullptr;
    QCheckBox* fHideInside = nullptr;
    QCheckBox* fHideOutside = nullptr;
    QLineEdit* fIndex[3] = {};
    QSlider* fOpacity = nullptr;
    TColorButton* fColor = nullptr;
};

// The view's "Plane Control..." command: its panel, made on first use and
// reloaded from the crystal afterwards, shown and raised.
TEditPlaneDialog* ShowPlaneControl(TCrystal& crystal, QWidget* view);
