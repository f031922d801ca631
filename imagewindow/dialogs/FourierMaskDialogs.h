#pragma once
// The size of a centred Fourier-space mask for the annular and Gaussian
// filters: a radius (or sigma) with its unit, half the image size for
// orientation, and for the annular mask an optional soft edge. A radius of
// 0 or less, or a negative edge width, is refused and the dialog stays open.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

class TFourierMaskDialog : public QDialog {
    Q_OBJECT
public:
    void SetRadius(float radius); // 3 significant digits
    void SetWidth(int halfWidth);
    void SetHeight(int halfHeight);
    void SetUnitLabel(const char* unit);
    float GetRadius() const;

public slots:
    void accept() override;

protected:
    TFourierMaskDialog(const char* radiusLabel, QWidget* parent);
    // Extra checks of a subclass; false keeps the dialog open.
    virtual bool ValuesAcceptable() const { return true; }

    class QVBoxLayout* fLayout = nullptr;
    QLineEdit* fRadius = nullptr;
    QLabel* fUnit = nullptr;
    QLabel* fWidth = nullptr;
    QLabel* fHeight = nullptr;
};

class TAnnularMaskDialog : public TFourierMaskDialog {
    Q_OBJECT
public:
    explicit TAnnularMaskDialog(QWidget* parent = nullptr);
    float GetEdgeWidth() const;
    bool UseSoftEdge() const;

protected:
    bool ValuesAcceptable() const override;

private:
    QCheckBox* fSoftEdge = nullptr;
    QLineEdit* fEdgeWidth = nullptr;
};

class TGaussianMaskDialog : public TFourierMaskDialog {
    Q_OBJECT
public:
    explicit TGaussianMaskDialog(QWidget* parent = nullptr);
};
