#pragma once
// What the fuzz targets run beyond one reader call: HDF5 data sets read as
// planes and volumes, parsed files turned into image objects, and the
// documents and data files the simulation and focal-series tools open.
#include <QString>

// Opens an HDF5/EMD file and reads every data set (first plane, then every
// further dimension checked) with the EMD calibration of its group; with
// `makeImages` each result also becomes an image, deleted at once.
void FuzzHDFDatasets(const QString& path, bool makeImages);

// Reads a file by its suffix and builds the image (or stack, or volume) the
// opener would show, deleting it at once.
void FuzzImageFromFile(const QString& path);

// The MRC openers (FuzzMRCOpeners.cpp): the general one with the
// stack-or-volume question answered each way, then the stack opener. The
// setup silences the alerts and installs the answer.
void SetUpMRCOpenerFuzzing();
void FuzzMRCOpeners(const QString& path);

// Documents and data files beside images (FuzzDocuments.cpp). The setup
// silences the readers' alerts; each call reads one file the way the program
// does and drops what it made.
void SetUpDocumentFuzzing();
// A structure file (".at", ".xyz", ".lay") opened as a simulation document.
void FuzzSimulationDocument(const QString& path);
// A simulation result file (".pout", ".mout", ".iout") opened on its own.
void FuzzResultFile(const QString& path);
// A beam-amplitude file (".aout"), as a plain and as a layered run's file.
void FuzzAmplitudeFile(const QString& path);
// The FFT wisdom file, checked and given to the FFT library.
void FuzzWisdomFile(const QString& path);

// Focal-series files (FuzzFocalSeries.cpp): a MAL file read by the
// microscope's reader and into a reconstruction record; a reconstruction
// parameter file read into a record and its text made again.
void FuzzMALFile(const QString& path);
void FuzzReconstructionParameterFile(const QString& path);
// The aberration parameter file of the correction window.
void FuzzAberrationFile(const QString& path);

// Peak files (FuzzPeakFiles.cpp): a 2D peak text file read, its peaks
// formatted as text, structure file and ".smp" and the text parsed again; a
// 3D peak text file read, formatted and parsed again.
void FuzzPeakTextFile(const QString& path);
void FuzzPeak3DTextFile(const QString& path);
// A CIF file read as data, as a self-checking dictionary and against that
// dictionary, then listed (FuzzCif.cpp).
void FuzzCifFile(const QString& path);
// A sinogram text file read, and for small ones filtered and back-projected
// (FuzzSinogram.cpp).
void FuzzSinogramFile(const QString& path);

// The name of a series member (first line) and a typed base name (second
// line, optional) read as the series dialogs read them (FuzzSeriesNames.cpp).
void FuzzSeriesName(const QString& path);

// A structure-refinement settings file read, written again and re-read
// (FuzzRefinementSettings.cpp).
void FuzzRefinementSettingsFile(const QString& path);
