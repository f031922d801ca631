#pragma once
// Asks for a structure file and reads it as a crystal to look at (no
// simulation document); the caller owns the crystal and usually shows it in
// a TCrystalWindow. Null when cancelled or unreadable (the reason alerted).
class TCrystal;

TCrystal* OpenStructureFileForDisplay();
