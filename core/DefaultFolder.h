#pragma once
// Folders the shared dialogs start in. The application fills them at start;
// the simulation layer tells where the current simulation's document lives.
#include <QString>
#include <functional>

// Folder of image and text file dialogs (home folder until the application sets it).
extern QString gDefaultImageFolder;
// A name without a folder ('/') is taken in the default image folder.
QString PathInDefaultFolder(const QString& name);

// Path of the current simulation's document, or empty when there is none.
using TCurrentSimulationPathProvider = std::function<QString()>;
void SetCurrentSimulationPathProvider(TCurrentSimulationPathProvider provider);
QString CurrentSimulationDocumentPath();
