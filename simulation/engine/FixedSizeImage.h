#pragma once
// An image of fixed size and magnification covering several unit cells, made
// from the image of one simulation cell: the cell image is repeated to cover
// the extent E = size x magnification, its angle and sampling are made square,
// a square is cut and resized to size x size pixels.
//
// Size in pixels, magnification in A per pixel, physical cell sizes in A,
// the cell angle in degrees. Interface thread (it works on TSImage).
#include <memory>

#include <QRect>
#include <QString>

class TSImage;

// The size must be a whole number from 1 to 16384 and the magnification a
// positive finite number; false with a message naming the value otherwise.
bool CheckFixedImageSettings(int size, float magnification, QString& error);

// Repeats along x and y: E / width and E / (height sin gamma), rounded half
// away from zero and at least 1.
bool FixedImageRepeats(int size, float magnification, double physicalWidth, double physicalHeight,
                       double cellAngleDegrees, int& nx, int& ny, QString& error);

// The square taken from a repeated image of w x h pixels: centred for a single
// cell (nx = ny = 1), else the top-left square; side min(w, h).
QRect FixedImageSquare(int w, int h, int nx, int ny);

// The whole fixed-size image from a calibrated cell image; null with a
// message, or with none when repeating or resampling failed (TImage::Tile
// reports a memory shortage itself).
std::unique_ptr<TSImage> MakeFixedSizeImage(const TSImage& cell, int size, float magnification, QString& error);
