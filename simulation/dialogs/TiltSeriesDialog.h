#pragma once
// Calculate Tilt Series: the angles and axis, what is computed at every
// tilt, how it is written (MRC file, stack, raw files) with which pixel type,
// scale and offset, the base name, sub-slicing and the focus series. Reads the
// record at opening and writes it on OK only. Interface thread only.
#include <QDialog>

struct TTiltSeriesSettings;

class TCalculateTiltSeriesDialog : public QDialog {
    Q_OBJECT
public:
    TCalculateTiltSeriesDialog(TTiltSeriesSettings& settings, QWidget* parent);
public slots:
    void accept() override;
private:
    TTiltSeriesSettings& fSettings;
};

// True when accepted, with the record changed.
bool RunTiltSeriesDialog(TTiltSeriesSettings& settings, QWidget* parent);
