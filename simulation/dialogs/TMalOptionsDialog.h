#pragma once
// The options of a focal series saved for an outside reconstruction ("MAL
// Input File" of the simulation palette): the size of the written images,
// the scaling of the simulation, the sampling, the sequence number of a
// single image, whether the MAL parameter file is written and its line
// ends. OK stores the fields; a number that does not parse is refused with
// a message naming the field, and so is a sampling not above 0.
#include <QDialog>

#include "reconstruction/focalseries/MalFile.h"

class TMalOptionsDialog : public QDialog {
    Q_OBJECT
public:
    TMalOptionsDialog(TMalFileOptions* options, QWidget* parent);
public slots:
    void accept() override;

private:
    TMalFileOptions* fOptions;
};
