#pragma once
// The stored microscope list and the program's default microscope, kept in
// the settings store under "microscopes" and "defaultMicroscope". The list
// holds entries in the user's units (mm, mrad); the default microscope is a
// TMicroscope in its own units (Cs and Cs5 in Angstrom, divergence in rad),
// the reconstruction copy keeps mm and mrad.
#include "microscope/MicroscopeList.h"
#include "microscope/TMicroscope.h"
#include <QList>

using TMicroscopeRecord = TMicroscopeListEntry;

extern QList<TMicroscopeRecord> gMicroscopeList;
extern TMicroscope gDefaultMicroscope;
// The microscope of the program's focal-series record (mm and mrad).
extern TMicroscope& gReconstructionMicroscope;

QList<TMicroscopeRecord> BuiltInMicroscopes();
void LoadMicroscopeList();
void WriteDefaultMicroscopeList();
void SaveMicroscopeList();
// Loading keeps the wavelength the default microscope already has (the
// 300 kV value at start; a STEM-series file may set it).
void LoadDefaultMicroscope();
void SaveDefaultMicroscope();

// The default microscope's wavelength behind the stack files' wavelength
// label (stack/StackSeams.h). Called once at start.
void InstallMicroscopeSeams();
