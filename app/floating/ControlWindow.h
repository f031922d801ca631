#pragma once
// Stand-in for the simulation output control palette until the simulation
// windows exist: a floating window titled "Display" under the tool palette.
#include <QWidget>

class TControlWindow : public QWidget {
    Q_OBJECT
public:
    explicit TControlWindow(QWidget* parent = nullptr);
    ~TControlWindow() override;
protected:
    void closeEvent(QCloseEvent* event) override;
};
