#include "peaks/PeakListFits.h"

#include "image/TImage.h"
#include "peaks/TPeakList.h"

TFitSingleGaussianPeaksRecord& FitSingleGaussianPeaksSettings()
{
    static TFitSingleGaussianPeaksRecord settings;
    return settings;
}

TFitDoubleGaussianPeaksRecord& FitDoubleGaussianPeaksSettings()
{
    static TFitDoubleGaussianPeaksRecord settings;
    return settings;
}

std::unique_ptr<TImage> FitWorkingImage(const TImage*, int) { return nullptr; }

TPeakListFitResult FitPeaksAsSingleGaussians(const TImage*, const TPeakList*, const TFitSingleGaussianPeaksRecord&)
{
    return {};
}

TPeakListFitResult FitPeaksAsDoubleGaussians(const TImage*, const TPeakList*, const TFitDoubleGaussianPeaksRecord&)
{
    return {};
}

TPeakListFitResult FitPeaksAsDoubleGaussiansEqualSigma(const TImage*, const TPeakList*,
                                                       const TFitDoubleGaussianPeaksRecord&)
{
    return {};
}

QString SingleFitTableTitle() { return QStringLiteral("Fitted Peaks"); }
QString DoubleFitTableTitle() { return QStringLiteral("Fitted Double Peaks"); }

QStringList SingleFitColumnTitles()
{
    return {" IX ", " IY ", "  X  ", "  Y  ", "Amplitude", "Sigma", "Baseline", "Chi-Square"};
}

QStringList DoubleFitColumnTitles() { return {" X", " Y ", "Amplitude", "Sigma", "Baseline", "Chi-Square"}; }

bool WriteFittedPeaksFile(const QString&, const TImage&, int, QString*) { return false; }
