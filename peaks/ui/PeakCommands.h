#pragma once
// The asking half of the peak commands that several windows share: which
// file to read peaks from, where to save them, and the option dialogs of the
// whole-list Gaussian fits followed by the fit. Each returns after Cancel
// without changing anything; errors are shown as alerts.
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;
class TImage;
class TImage3D;
class TLattice;
struct TIntRect;
class TObject;
class TPeakArray;
class TPeakList;
class TTable;

// A peak file chosen to open ("Text Files (*)", from the image folder);
// empty after Cancel.
QString AskPeakFileToOpen(const char* title, QWidget* parent);

// "Peak Finding Criteria" for the image (a fresh record: the image's
// defaults), then the search in rect (null: the whole image). The new list
// (caller owns) or null after Cancel or when nothing was found (an error is
// shown; no peak is said in the log).
TPeakList* FindPeaksWithDialog(TImage* image, const TIntRect* rect, QWidget* parent);

// "Save File As" for a peak structure file, starting at untitled.at in the
// simulation folder; empty after Cancel.
QString AskPeakStructureFileName();
// The file a volume's 3D peak text file is first offered as: beside the
// volume's own file ("<base>-Peaks3D.txt"), else its title (or
// "Peaks3D.txt") in the simulation folder.
QString VolumePeaksTextFileProposal(const TImage3D& volume);

// type 0 tab-delimited text, 1 structure file with one Cu atom per peak.
void SavePeakListWithDialog(const TPeakList* list, int type);
void SaveVolumePeaksWithDialog(TImage3D* volume, int type);

// The peaks a lattice fit or a displacement analysis uses: those inside an
// oval or polygon selection's outline, inside another selection's
// rectangle (whole pixels), or all of them without a selection.
std::unique_ptr<TPeakArray> PeaksInSelection(const TPeakList* list, TObject* selection);

// True when the whole-list Gaussian fits are there to run.
bool HasPeakShapeFits();
// The fit option dialog, then the fit of every peak of the list on the
// image; the new list (caller owns) or null after Cancel or when nothing
// was fitted (the pair fit says so).
TPeakList* RunSingleGaussianPeakFit(TImage* image, TPeakList* list, QWidget* parent);
// equalSigma (the Alt key held in the view) makes the fit equal-sigma whatever
// the settings say.
TPeakList* RunDoubleGaussianPeakFit(TImage* image, TPeakList* list, QWidget* parent, bool equalSigma = false);

// A fit's result table in a table window titled so, one title per column
// from the first (null without a table).
TTable* ShowFitResultTable(std::unique_ptr<TImage> table, const QString& title, const QStringList& columns);
// A list and a table of its peaks linked by the row code 'sRow': choosing
// row r selects peak r - 1 and, both ways, choosing a peak selects its row.
void LinkPeakListWithTable(TPeakList* list, TTable* table, bool bothWays = true);
