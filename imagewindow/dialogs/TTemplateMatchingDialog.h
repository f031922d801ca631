#pragma once
// Picks the template image of a template match (plain and simulated images)
// and whether each placement is normalised by its own mean.
#include <QDialog>

#include "imagewindow/dialogs/ImageWindowChooser.h"

class QCheckBox;

class TTemplateMatchingDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTemplateMatchingDialog(QWidget* parent = nullptr);

    TImage* GetTemplateImage() const { return fTemplate.ChosenImage(); }
    TImageWindow* GetTemplateWindow() const { return fTemplate.ChosenWindow(); }
    bool GetNormalize() const;

public slots:
    // Refuses OK when there is no image to choose.
    void accept() override;

private:
    TImageWindowChooser fTemplate;
    QCheckBox* fNormalize = nullptr;
};
