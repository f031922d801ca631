#pragma once
// The fit drivers: each turns n data values (in data-index order) into a
// Levenberg-Marquardt fit of one model and iterates it under one stopping
// rule: the fit ends after two accepted steps that change chi-square by less
// than 0.1 or after maxNumIterations steps, then finishes with one
// covariance step. All points share one weight, the mean absolute step
// between successive values of the first m data (m = n but for the pairs).
//
// A driver answers false when the peak cannot be fitted: too few data for
// the model, more data than the workspace has coordinates for, flat data
// (a zero weight step), a non-finite start, chi-square or result, a singular
// system or a failed allocation. It then leaves a and chisq unspecified.
// Each call keeps its state to itself: drivers may run on several threads,
// each with its own workspace, and give the numbers of a one-thread run.
//
// a is 1-based (starting values in, fitted values out); chisq receives the
// final chi-square (callers report chisq / n).
#include "peaks/PeakFitModels.h"

bool FitProfileModel(const TFitWorkspace& ws, const float* data, int n, double* chisq, double* a,
                     int maxNumIterations, int modelType);
bool FitPeakModel(const TFitWorkspace& ws, const float* data, int n, double* chisq, double* a, int maxNumIterations,
                  int modelType);
// m: the number of data of the first peak, from which the weight is taken.
bool FitDoubleGaussian(const TFitWorkspace& ws, const float* data, int n, double* chisq, double* a, int m,
                       int maxNumIterations);
bool FitDoubleGaussianEqualSigma(const TFitWorkspace& ws, const float* data, int n, double* chisq, double* a, int m,
                                 int maxNumIterations);
bool FitEllipticalGaussian(const TFitWorkspace& ws, const double* data, int n, double* chisq, double* a,
                           int maxNumIterations);
bool FitComplexEllipticalGaussian(const TFitWorkspace& ws, const double* data, int n, double* chisq, double* a,
                                  int maxNumIterations);
