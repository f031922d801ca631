/*
 * Lets the user pick a space group by pressing a cell of a picture or by typing its number, with
 * mSpaceGroup as the one choice both share. A system's groups are consecutive numbers, and cell k
 * stands for group fFirst + k. A press travels from the map through clicked to chooseSpaceGroup,
 * which also fills the number field; typing goes to spaceGroupEdited, which moves the frame. Both
 * ignore the number already chosen, which stops them from calling each other in circles.
 * RunSpaceGroupDialog builds the system's dialog and hands back its answer only on acceptance.
 */
#include "crystal/ui/SpaceGroupChoosers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "core/ui/DialogRunner.h"
#include "crystal/model/CrystalDataRules.h"

TClickableMap::TClickableMap(QWidget* parent) : QLabel(parent)
{
    // The picture must start at the label's top-left corner, because the grid origin is counted
    // from there.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

int TClickableMap::CellAtPoint(const QPoint& point) const
{
    if (cellWidth <= 0 || cellHeight <= 0)
        return -1;
    // Floor keeps points just left of or above the grid outside: with originX 6, x = 3 gives
    // -3/57, which floor makes -1 but truncation would make 0. With origin (6, 6) and 5 columns,
    // the point (70, 40) is in column 1, row 1, so cell 6.
    const int column = int(std::floor(double(point.x() - originX) / cellWidth));
    const int row = int(std::floor(double(point.y() - originY) / cellHeight));
    if (column < 0 || column >= columns || row < 0 || row >= rows)
        return -1;
    return column + row * columns;
}

void TClickableMap::mousePressEvent(QMouseEvent* event)
{
    // A press outside the grid is reported too, as -1, and one on a blank cell past the last group
    // gives its index; the receiver has to sort out both.
    emit clicked(CellAtPoint(event->position().toPoint()));
    event->accept();
}

void TClickableMap::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    // A selection outside the cells draws no frame, and the columns test protects the division
    // below.
    if (selectedCell < 0 || selectedCell >= cellCount || columns <= 0)
        return;
    QPainter p(this);
    p.setPen(QPen(QColor(0, 0, 128), 4, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(originX + (selectedCell % columns) * cellWidth, originY + (selectedCell / columns) * cellHeight,
               cellWidth, cellHeight);
}

// ---- choosers

namespace {
// Indexed by crystal system; a null entry means that the chooser gets no setting box.
const char* const kSettingTexts[6] = {nullptr, " 2'nd Setting", " 2'nd Setting", " Rhombohedral Axes", nullptr,
                                      " 2'nd Setting"};
}

TSpaceGroupChooserDialog::TSpaceGroupChooserDialog(int system, int start, bool setting, QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Choose Spacegroup"));
    // The system must be 0 to 5 here, because kSettingTexts is indexed with it directly.
    const TSpaceGroupRange range = SpaceGroupRangeOfSystem(system);
    const TChooserGrid grid = ChooserGridOfSystem(system);
    fFirst = range.first;
    fCount = range.count;
    mSpaceGroup = start;

    auto* v = new QVBoxLayout(this);
    fMap = new TClickableMap(this);
    fMap->setObjectName(QStringLiteral("mapLabel"));
    const QPixmap picture = SpaceGroupChooserPicture(system);
    fMap->setPixmap(picture);
    fMap->setFixedSize(picture.size());
    v->addWidget(fMap);
    if (kSettingTexts[system]) {
        fSetting = new QCheckBox(QString::fromLatin1(kSettingTexts[system]), this);
        fSetting->setObjectName(QStringLiteral("secondSetting"));
        fSetting->setChecked(setting);
        v->addWidget(fSetting);
    }
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Space Group # (International Tables)"), this);
    caption->setObjectName(QStringLiteral("label_2"));
    fNumber = new QLineEdit(this);
    fNumber->setObjectName(QStringLiteral("lineEdit"));
    // The validator admits the numbers of all systems; spaceGroupEdited narrows them to this one.
    fNumber->setValidator(new QIntValidator(1, 230, fNumber));
    fNumber->setText(QString::number(mSpaceGroup));
    row->addWidget(caption);
    row->addWidget(fNumber);
    v->addLayout(row);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(box);

    // These values must agree with the grid the picture was drawn on, or presses and the frame
    // would miss the printed symbols.
    fMap->cellWidth = 57;
    fMap->cellHeight = 23;
    fMap->originX = grid.originX;
    fMap->originY = grid.originY;
    fMap->cellCount = fCount;
    fMap->rows = grid.rows;
    fMap->columns = grid.columns;
    connect(fMap, &TClickableMap::clicked, this, &TSpaceGroupChooserDialog::chooseSpaceGroup);
    // With fFirst 16, a start of 19 frames cell 3.
    fMap->selectedCell = mSpaceGroup - fFirst;
    fMap->update();
    connect(fNumber, &QLineEdit::textChanged, this, &TSpaceGroupChooserDialog::spaceGroupEdited);
}

bool TSpaceGroupChooserDialog::SecondSetting() const { return fSetting && fSetting->isChecked(); }

void TSpaceGroupChooserDialog::chooseSpaceGroup(int cell)
{
    if (cell < 0 || cell >= fCount || fFirst + cell == mSpaceGroup)
        return;
    // The choice must be stored before setText, whose textChanged signal calls spaceGroupEdited at
    // once; that finds the number already chosen and returns.
    mSpaceGroup = fFirst + cell;
    fMap->selectedCell = cell;
    fMap->update();
    fNumber->setText(QString::number(mSpaceGroup));
}

void TSpaceGroupChooserDialog::spaceGroupEdited(const QString& text)
{
    bool ok = false;
    int n = text.toInt(&ok);
    if (!ok)
        n = 0;
    // Text that is no number has become 0, which lies below every group, so the last valid choice
    // stays. Each keystroke counts: in a range of 1 to 15, typing 12 selects 1 first and then 12.
    if (n < fFirst || n >= fFirst + fCount || n == mSpaceGroup)
        return;
    mSpaceGroup = n;
    fMap->selectedCell = n - fFirst;
    fMap->update();
}

// Systems 0 and 4 have no setting box, so their choosers take no setting and pass false.
TMonoclinicSpacegroupDialog::TMonoclinicSpacegroupDialog(int start, QWidget* parent)
    : TSpaceGroupChooserDialog(0, start, false, parent)
{
}
TOrthorhombicSpacegroupDialog::TOrthorhombicSpacegroupDialog(int start, bool setting, QWidget* parent)
    : TSpaceGroupChooserDialog(1, start, setting, parent)
{
}
TTetragonalSpacegroupDialog::TTetragonalSpacegroupDialog(int start, bool setting, QWidget* parent)
    : TSpaceGroupChooserDialog(2, start, setting, parent)
{
}
TTrigonalSpacegroupDialog::TTrigonalSpacegroupDialog(int start, bool setting, QWidget* parent)
    : TSpaceGroupChooserDialog(3, start, setting, parent)
{
}
THexagonalSpacegroupDialog::THexagonalSpacegroupDialog(int start, QWidget* parent)
    : TSpaceGroupChooserDialog(4, start, false, parent)
{
}
TCubicSpacegroupDialog::TCubicSpacegroupDialog(int start, bool setting, QWidget* parent)
    : TSpaceGroupChooserDialog(5, start, setting, parent)
{
}

bool RunSpaceGroupDialog(QWidget* parent, const QPoint& position, int& number, std::uint8_t& setting, int system)
{
    if (system < 0 || system > 5)
        return false;
    const TSpaceGroupRange range = SpaceGroupRangeOfSystem(system);
    // A number from another system cannot be framed on this picture, so the chooser starts at the
    // system's first group, with the setting off because it belonged to the other group.
    const bool inRange = range.Contains(number);
    const int start = inRange ? number : range.first;
    const bool startSetting = inRange && setting != 0;
    std::unique_ptr<TSpaceGroupChooserDialog> dialog;
    switch (system) {
    case 0: dialog = std::make_unique<TMonoclinicSpacegroupDialog>(start, parent); break;
    case 1: dialog = std::make_unique<TOrthorhombicSpacegroupDialog>(start, startSetting, parent); break;
    case 2: dialog = std::make_unique<TTetragonalSpacegroupDialog>(start, startSetting, parent); break;
    case 3: dialog = std::make_unique<TTrigonalSpacegroupDialog>(start, startSetting, parent); break;
    case 4: dialog = std::make_unique<THexagonalSpacegroupDialog>(start, parent); break;
    default: dialog = std::make_unique<TCubicSpacegroupDialog>(start, startSetting, parent); break;
    }
    dialog->adjustSize();
    dialog->move(position);
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return false;
    number = dialog->mSpaceGroup;
    // Without a box SecondSetting is always false, so writing it back for systems 0 and 4 would
    // wipe the caller's setting.
    if (system != 0 && system != 4)
        setting = dialog->SecondSetting() ? 1 : 0;
    return true;
}
