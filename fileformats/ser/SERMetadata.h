#pragma once
// What a SER series' pixel steps are in. The acquisition program writes the
// steps of a two-dimensional element in metres for an image and in
// reciprocal metres for a diffraction pattern, without saying which; the
// metadata file it writes beside the series ("name.emi" for "name_1.ser")
// names the microscope's mode. Without that file a step no image can have
// in metres (over a millimetre per pixel) is taken as reciprocal.
#include <QByteArray>
#include <QString>

enum class TSERSpace { Unknown, Real, Reciprocal };

// The metadata file of a series file, or empty when there is none.
QString SERMetadataFilePath(const QString& serPath);

// The space the "Mode" entry of metadata text names: a diffraction mode of
// the transmission microscope is reciprocal, an image mode real; a scanning
// mode or a text without the entry is unknown. `mode` receives the entry.
TSERSpace SERModeSpace(const QByteArray& text, QString* mode = nullptr);

// The same read from a metadata file; unknown when it cannot be read.
TSERSpace SERMetadataSpace(const QString& emiPath, QString* mode = nullptr);

// Steps over this many metres per pixel are reciprocal metres.
constexpr double kSERLargestRealStep = 1e-3;
