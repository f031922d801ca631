#pragma once
// Save of a plot's data (window and widget alike): asks for a text file,
// proposing graph_data.txt in the stored image folder, and writes it.
#include <QString>
#include <functional>

void SaveGraphDataAs(const std::function<bool(const QString& path, QString& error)>& write);
