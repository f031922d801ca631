#pragma once
// A window's Save Screen: where the picture goes, and writing it there.
#include <QString>

class QImage;
class QWidget;

// "Save Screen As" in the folder kept under folderKey (the home folder when
// unset or empty), suggesting name + ".png"; asks before replacing a file. The
// chosen path, or empty on Cancel, an empty name or No. The folder is not
// stored back.
QString AskSaveScreenPath(QWidget* parent, const QString& name,
                          const char* folderKey = "simulation/opendirectory");

// The same with another caption or filter (empty: none), and optionally the
// PNG name: a chosen suffix without "png" is replaced by ".png" before the
// overwrite question, so the question names the file that is written.
struct TSaveScreenAsk {
    QString name;
    QString caption = QStringLiteral("Save Screen As");
    QString filter = QStringLiteral("Image Files (*.tif *.png *.gif)");
    bool pngName = false;
};
QString AskSaveScreenPath(QWidget* parent, const TSaveScreenAsk& ask, const char* folderKey);

// Writes the picture in the format its suffix names, PNG when the suffix names
// none that can be written; false with a message naming the file.
bool WriteScreenPicture(const QImage& picture, const QString& path, QString* error);
