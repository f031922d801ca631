#pragma once
// "Create 3D Surface": the colour of a surface to make, chosen with a colour
// push button, or colours by the direction the surface faces; then OK or
// Cancel. Asked before a threshold surface opens.
#include <QColor>
#include <QDialog>

class QCheckBox;
class TColorPushButton;

class TCreate3DSurfaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCreate3DSurfaceDialog(QWidget* parent = nullptr);
    TColorPushButton* ColorButton() const { return fColorButton; }
    QColor Color() const;
    // The solid colour of the surface, or the invalid colour when it is
    // coloured by direction.
    QColor SurfaceColor() const;

public slots:
    void accept() override;
    // The colour dialog for the colour button (parented on it, starting at its
    // colour); an accepted choice becomes the button's colour and the surface's
    // (colouring by direction ends).
    void setColor();

private:
    TColorPushButton* fColorButton = nullptr;
    QCheckBox* fByDirection = nullptr;
};
