#pragma once
// "Create 3D Surface": the colour of a surface to make, chosen with a colour
// push button, then OK or Cancel.
#include <QColor>
#include <QDialog>

class TColorPushButton;

class TCreate3DSurfaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCreate3DSurfaceDialog(QWidget* parent = nullptr);
    TColorPushButton* ColorButton() const { return fColorButton; }
    QColor Color() const;

public slots:
    void accept() override;
    // The colour dialog for the colour button (parented on it, starting at its
    // colour); an accepted choice becomes the button's colour.
    void setColor();

private:
    TColorPushButton* fColorButton = nullptr;
};
