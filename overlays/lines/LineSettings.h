#pragma once
// The look of lines kept in the settings store: width, handle size, line and
// handle colours (red, green, blue; alpha is not stored). Lines, arrows and
// vectors use the "Line..." keys; rulers read those first and then the
// "Ruler..." keys, which default to what the line keys gave, except the
// colour, which defaults to cyan; line traces likewise read the
// "LineTrace..." keys, their width defaulting to 2. Keys are read when a line is made and
// written only when the user asks for the look to be set globally.
class QSettings;
class TLine;

void ReadLineLook(QSettings& settings, TLine& line);
void WriteLineLook(QSettings& settings, const TLine& line);
