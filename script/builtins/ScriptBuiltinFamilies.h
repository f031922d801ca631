#pragma once
// Handlers of the built-in table, one list per family of built-ins. Each
// family file defines its list function; the table finds a row's handler by
// the name the row gives (its own, or the row it is an alias of), so adding a
// handler never touches the table's rows.
#include "script/interpreter/ScriptBuiltins.h"
#include <span>

struct ScriptBuiltinHandlerRow {
    const char* name; // as in the table's handler column
    TScriptBuiltinHandler handler;
};

using ScriptBuiltinFamily = std::span<const ScriptBuiltinHandlerRow>;

// Output to the log.
ScriptBuiltinFamily ScriptBuiltinsOutput();
// Image creation and size.
ScriptBuiltinFamily ScriptBuiltinsCreation();
// Elementary maths.
ScriptBuiltinFamily ScriptBuiltinsMaths();
// Special functions and random numbers.
ScriptBuiltinFamily ScriptBuiltinsSpecial();
// Random draws, displacements and noise images.
ScriptBuiltinFamily ScriptBuiltinsRandom();
// Matrices and vectors.
ScriptBuiltinFamily ScriptBuiltinsMatrices();
// Run control and dialogs.
ScriptBuiltinFamily ScriptBuiltinsRunControl();
// Pixel access.
ScriptBuiltinFamily ScriptBuiltinsPixels();
// Real, imaginary, amplitude and phase parts.
ScriptBuiltinFamily ScriptBuiltinsComplexParts();
// Shifts, flips, rotations, extraction.
ScriptBuiltinFamily ScriptBuiltinsGeometry();
// Statistics.
ScriptBuiltinFamily ScriptBuiltinsStatistics();
// Drawing and patterns.
ScriptBuiltinFamily ScriptBuiltinsDrawing();
// Naming, look-up, calibration and notes.
ScriptBuiltinFamily ScriptBuiltinsNaming();
// Files and help.
ScriptBuiltinFamily ScriptBuiltinsFiles();
// Fourier transforms and filters.
ScriptBuiltinFamily ScriptBuiltinsFourier();

// Peak search and peak lists.
ScriptBuiltinFamily ScriptBuiltinsPeaks();
// Peak fits.
ScriptBuiltinFamily ScriptBuiltinsFits();
// Lattices and motifs.
ScriptBuiltinFamily ScriptBuiltinsLattices();
// Masks.
ScriptBuiltinFamily ScriptBuiltinsMasks();
// Correlation and comparison.
ScriptBuiltinFamily ScriptBuiltinsCorrelation();
// Alignment.
ScriptBuiltinFamily ScriptBuiltinsAlignment();

// Radon transforms and sinograms.
ScriptBuiltinFamily ScriptBuiltinsRadon();
// Iso-surfaces and back-propagated exit waves.
ScriptBuiltinFamily ScriptBuiltinsTomography();
// Resampling and background.
ScriptBuiltinFamily ScriptBuiltinsResampling();
// Phase unwrapping and vector maps.
ScriptBuiltinFamily ScriptBuiltinsPhase();
// Graphs and plots.
ScriptBuiltinFamily ScriptBuiltinsGraphs();
// Annotations.
ScriptBuiltinFamily ScriptBuiltinsAnnotations();
// Tables.
ScriptBuiltinFamily ScriptBuiltinsTables();
// Movies.
ScriptBuiltinFamily ScriptBuiltinsMovies();
// Display and windows.
ScriptBuiltinFamily ScriptBuiltinsDisplay();
// Palettes, limits, zoom, survey mode and calibration.
ScriptBuiltinFamily ScriptBuiltinsDisplaySettings();
// Window frames and selections.
ScriptBuiltinFamily ScriptBuiltinsWindows();
// Images found by window, name or tag.
ScriptBuiltinFamily ScriptBuiltinsLookups();
// Progress window, keys, number entry, the log.
ScriptBuiltinFamily ScriptBuiltinsInteraction();
// Exit-wave propagation.
ScriptBuiltinFamily ScriptBuiltinsExitWave();
// Optics.
ScriptBuiltinFamily ScriptBuiltinsOptics();
// Simulation and structure.
ScriptBuiltinFamily ScriptBuiltinsSimulation();
// The word file of the language.
ScriptBuiltinFamily ScriptBuiltinsWordList();
