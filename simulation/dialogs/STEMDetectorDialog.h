#pragma once
// "STEM Detector Configuration": a form for an annular, segmented detector
// (radii in 1/A and mrad, segment count and rotation, display g-max). It
// keeps its values in its controls and converts nothing; a caller reads
// them after OK. Interface thread only.
#include <QDialog>

class TSTEMDetectorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSTEMDetectorDialog(QWidget* parent = nullptr);
};
