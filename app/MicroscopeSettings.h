#pragma once
// The stored microscope list and the default microscope. Until the
// microscope model exists the default microscope is kept as a record in
// internal units (Cs and Cs5 in Angstrom, divergence in rad); the copy for the
// reconstruction parameters keeps mm and mrad.
#include <QList>
#include <QString>

class QSettings;

struct TMicroscopeRecord {
    QString name = QStringLiteral("CM300");
    float voltage = 300.0f;
    float cs = 0.6f;
    float cs5 = 0.0f;
    float delta = 20.0f;
    float theta = 0.15f;
    float aperture = 1.5f;
};

extern QList<TMicroscopeRecord> gMicroscopeList;
extern TMicroscopeRecord gDefaultMicroscope;        // Cs, Cs5 in Angstrom, divergence in rad
extern TMicroscopeRecord gReconstructionMicroscope; // mm and mrad

QList<TMicroscopeRecord> BuiltInMicroscopes();
void LoadMicroscopeList();
void WriteDefaultMicroscopeList();
void SaveMicroscopeList();
void LoadDefaultMicroscope();
void SaveDefaultMicroscope();
