#pragma once
// The six space-group choosers, one per crystal system: a picture of the
// system's Hermann-Mauguin symbols on a grid of cells, a number field and,
// where the system has one, the setting box. RunSpaceGroupDialog is the one way
// the program asks for a space group. Interface thread only.
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <cstdint>

class QCheckBox;
class QLineEdit;

// A picture that reports the grid cell a press falls in and frames the chosen one.
class TClickableMap : public QLabel {
    Q_OBJECT
public:
    explicit TClickableMap(QWidget* parent = nullptr);

    int cellWidth = 57, cellHeight = 23;
    int originX = 6, originY = 14;
    int cellCount = 27;
    int selectedCell = 0;
    int rows = 6;
    int columns = 5;

public slots:
    // Index of the grid cell holding the point (row by row), or -1 outside the grid.
    virtual int CellAtPoint(const QPoint& point) const;

signals:
    void clicked(int cell);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// What the choosers have in common; each system's chooser only names its grid.
class TSpaceGroupChooserDialog : public QDialog {
    Q_OBJECT
public:
    // The chosen number after acceptance.
    int mSpaceGroup = 1;
    // Whether the setting box is checked (false for choosers without one).
    bool SecondSetting() const;

public slots:
    void chooseSpaceGroup(int cell);
    void spaceGroupEdited(const QString& text);

protected:
    TSpaceGroupChooserDialog(int system, int start, bool setting, QWidget* parent);

private:
    int fFirst = 1;
    int fCount = 15;
    TClickableMap* fMap = nullptr;
    QLineEdit* fNumber = nullptr;
    QCheckBox* fSetting = nullptr;
};

class TMonoclinicSpacegroupDialog : public TSpaceGroupChooserDialog {
    Q_OBJECT
public:
    TMonoclinicSpacegroupDialog(int start, QWidget* parent = nullptr);
};
class TOrthorhombicSpacegroupDialog : public TSpaceGroupChooserDialog {
    Q_OBJECT
public:
    TOrthorhombicSpacegroupDialog(int start, bool setting, QWidget* parent = nullptr);
};
class TTetragonalSpacegroupDialog : public TSpaceGroupChooserDialog {
    Q_OBJECT
public:
    TTetragonalSpacegroupDialog(int start, bool setting, QWidget* parent = nullptr);
};
class TTrigonalSpacegroupDialog : public TSpaceGroupChooserDialog {
    Q_OBJECT
public:
    TTrigonalSpacegroupDialog(int start, bool setting, QWidget* parent = nullptr);
};
class THexagonalSpacegroupDialog : public TSpaceGroupChooserDialog {
    Q_OBJECT
public:
    THexagonalSpacegroupDialog(int start, QWidget* parent = nullptr);
};
class TCubicSpacegroupDialog : public TSpaceGroupChooserDialog {
    Q_OBJECT
public:
    TCubicSpacegroupDialog(int start, bool setting, QWidget* parent = nullptr);
};

// The grid of one system's picture: origin, columns and rows of 57 x 23 cells.
struct TChooserGrid {
    int originX, originY, columns, rows;
    QSize pictureSize;
};
TChooserGrid ChooserGridOfSystem(int system);
// The picture of a system's symbols (0..5), drawn once and kept.
QPixmap SpaceGroupChooserPicture(int system);

// Runs the chooser of the crystal system (0..5) with its top-left corner at the
// screen position. number and setting are the start values and, when accepted, the
// answer (setting only for the systems with a setting box). False when cancelled
// or the system is unknown.
bool RunSpaceGroupDialog(QWidget* parent, const QPoint& position, int& number, std::uint8_t& setting, int system);
