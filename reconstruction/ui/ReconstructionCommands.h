#pragma once
// The reconstruction commands of the Reconstruction menu and the image
// window: Gerchberg-Saxton (the program's own record, a run dialog, the run
// with its chi-square window, then its result windows), transport of
// intensity and the Shiske filter (a fresh record each, a run dialog, a stop
// window, the result image), and the potential from an exit wave (one run at
// a time, a live "Current Potential" window whose closing stops the run).
// The simulation palette writes its MAL files through the options dialog
// installed here.
#include <memory>

class TImage;
class TRunningChiSquareWindow;
struct TGSResult;
struct TIERecord;

// Registers the commands and the image window's potential reconstruction,
// and the MAL options dialog of the simulation palette. Called once at start.
void InstallReconstructionWindows();

// The commands as the menu items run them.
void RunGerchbergSaxtonCommand();
void RunShiskeFilterCommand();
void RunTransportOfIntensityCommand();
// The potential reconstruction of an exit wave (owned from here on).
void RunPotentialReconstruction(std::unique_ptr<TImage> exitWave);
bool ReconstructionRunning();

// A Gerchberg-Saxton run on the record with its progress window (which the
// run leaves open), then its results shown. False when it gave no results.
bool RunGerchbergSaxtonWithWindows(TIERecord& record, TGSResult& result);
// The window comparing the run's propagated waves with its amplitudes, when
// the run kept them (it takes the exit-wave copy). False with the alert "Out
// of Memory" when memory runs out while it is made.
bool ShowPropagatedImagesWindow(const TIERecord& record, TGSResult& result);
// The progress window of the last Gerchberg-Saxton run, while it is open.
TRunningChiSquareWindow* LastChiSquareWindow();
