/*
 * Computes the length and plane spacing of two reflections and the angles between them from a
 * private copy of a crystal's cell, and shows them in a form of named line edits. The object names
 * given in BuildForm are the keys by which Field finds the edits again, so the form must be built
 * before values are shown. An index edit changes fReflections and refreshes that reflection's
 * length and spacing at once. A new cell is taken over only after its values have passed the
 * checks. The list of pairs is renewed by CalculateAngles, not by either kind of edit.
 */
#include "diffraction/ui/THKLCalculatorWindow.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "crystal/model/TCrystal.h"
#include "simulation/dialogs/DialogFields.h"

namespace hkl_calculator {
// The form holds three rows of fields, the headings and the list in at most 320
// pixels under the menu bar: narrow margins.
void Tighten(QLayout* layout)
{
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(2);
}
constexpr double kDegrees = 180.0 / 3.14159265358979323846;
// These names link BuildForm, which sets them on the edits, to the methods that look the edits up;
// the first index is the reflection, 0 or 1.
const char* const kIndexNames[2][3] = {{"h1", "k1", "l1"}, {"h2", "k2", "l2"}};
const char* const kLengthNames[2] = {"length1", "length2"};
const char* const kSpacingNames[2] = {"spacing1", "spacing2"};
const char* const kCellNames[6] = {"axisA", "axisB", "axisC", "alpha", "beta", "gamma"};

// The list's lines are columns of a proportional font: each heading starts where
// its column's text does in a line the list would show.
void AlignHeadings(QHBoxLayout* row, QLabel* const (&labels)[4], const QListWidget* list)
{
    // The sample goes through the same formatter as the real rows, so the headings follow a change
    // in the layout of a line.
    TReflectionPair sample;
    sample.p = {1, 0, 0};
    sample.q = {0, 1, 0};
    sample.zone = {0, 0, 1};
    sample.angle = 90.0f;
    const QString line = FormatReflectionPair(sample);
    const qsizetype p = line.indexOf(QLatin1Char('[')), q = line.indexOf(QLatin1Char('['), p + 1);
    const qsizetype zone = line.indexOf(QLatin1Char('['), q + 1);
    // The angle has no bracket of its own: it starts at the first character that is not a space
    // after the second triple's closing bracket. The zone's bracket ends the scan.
    qsizetype angle = line.indexOf(QLatin1Char(']'), q) + 1;
    while (angle < zone && line[angle] == QLatin1Char(' '))
        ++angle;
    // Item text starts past the frame and the view's text margin.
    const int margin =
        list->frameWidth() + list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const QFontMetrics metrics(list->font());
    int x[4];
    const qsizetype starts[4] = {p, q, angle, zone};
    for (int i = 0; i < 4; ++i)
        x[i] = margin + metrics.horizontalAdvance(line.left(starts[i]));
    // With no layout spacing the label widths alone place the headings: starts at 10, 60 and 110
    // pixels give a leading gap of 10 and two labels 50 wide. The last label keeps its natural
    // width and the stretch takes the rest.
    row->setSpacing(0);
    row->addSpacing(x[0]);
    for (int i = 0; i < 4; ++i) {
        row->addWidget(labels[i]);
        if (i < 3)
            labels[i]->setFixedWidth(x[i + 1] - x[i]);
    }
    row->addStretch();
}
} // namespace hkl_calculator

THKLCalculatorWindow::THKLCalculatorWindow(const TCrystal& crystal)
{
    // The cell comes first because ShowCell and UpdateReflection compute from it, and the form
    // second because they write into its edits. CalculateAngles needs fList, which BuildForm makes
    // too.
    CrystalCellGeometry(crystal, fCell);
    BuildForm();
    ShowCell();
    UpdateReflection(0);
    UpdateReflection(1);
    CalculateAngles();
    const QPoint at = PeekCascadePosition();
    setGeometry(at.x(), at.y(), 800, 306);
    SetupMenuCallBacks();
}

QLineEdit* THKLCalculatorWindow::Field(const char* name) const
{
    return findChild<QLineEdit*>(QLatin1String(name));
}

void THKLCalculatorWindow::BuildForm()
{
    using namespace hkl_calculator;
    SetTitle(QStringLiteral("Angle / Plane Calculator"));
    setMinimumSize(800, 280);
    setMaximumSize(800, 320);
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    Tighten(outer);
    auto edit = [](QWidget* parent, QGridLayout* grid, const char* name, int row, int column, int width) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        e->setMaximumWidth(width);
        grid->addWidget(e, row, column);
        return e;
    };
    auto* lattice = new QGroupBox(QStringLiteral("Lattice"), central);
    lattice->setObjectName(QStringLiteral("groupBox"));
    auto* lg = new QGridLayout(lattice);
    Tighten(lg);
    lg->addWidget(new QLabel(QStringLiteral("Axes [\u00c5]"), lattice), 0, 0);
    lg->addWidget(new QLabel(QStringLiteral("Angles  [\u00b0]"), lattice), 1, 0);
    const char* cellLabels[6] = {"A", "B", "C", "Alpha", "Beta", "Gamma"};
    // Three pairs of label and edit fill a row: Beta, i = 4, has its label in row 1, column 3, and
    // its edit in column 4.
    for (int i = 0; i < 6; ++i) {
        lg->addWidget(new QLabel(QLatin1String(cellLabels[i]), lattice), i / 3, 1 + 2 * (i % 3));
        edit(lattice, lg, kCellNames[i], i / 3, 2 + 2 * (i % 3), i < 3 ? 70 : 50);
    }
    auto* update = new QPushButton(QStringLiteral("Update Lattice Parameters"), lattice);
    update->setObjectName(QStringLiteral("updateLattice"));
    lg->addWidget(update, 0, 7, 2, 1);
    outer->addWidget(lattice);

    auto* reflections = new QHBoxLayout;
    const char* titles[2] = {"Reflection 1  [ h k l ]", "Reflection 2  [ h k l ]"};
    for (int r = 0; r < 2; ++r) {
        auto* box = new QGroupBox(QLatin1String(titles[r]), central);
        box->setObjectName(r == 0 ? QStringLiteral("groupBox_2") : QStringLiteral("groupBox_3"));
        auto* g = new QGridLayout(box);
        Tighten(g);
        for (int i = 0; i < 3; ++i)
            edit(box, g, kIndexNames[r][i], 0, i, 40);
        g->addWidget(new QLabel(QStringLiteral("Length [1/\u00c5]"), box), 0, 3);
        edit(box, g, kLengthNames[r], 0, 4, 70)->setReadOnly(true);
        g->addWidget(new QLabel(QStringLiteral("Plane Spacing [\u00c5]"), box), 1, 0, 1, 4, Qt::AlignRight);
        edit(box, g, kSpacingNames[r], 1, 4, 70)->setReadOnly(true);
        reflections->addWidget(box);
    }
    auto* calculate = new QPushButton(QStringLiteral("Calculate / Update Angles"), central);
    calculate->setObjectName(QStringLiteral("calculateAngles"));
    reflections->addWidget(calculate);
    outer->addLayout(reflections);

    auto* headings = new QHBoxLayout;
    outer->addLayout(headings);
    fList = new QListWidget(central);
    fList->setObjectName(QStringLiteral("listWidget"));
    fList->setFont(QFont(QStringLiteral("Times"), 8));
    outer->addWidget(fList);
    QLabel* labels[4];
    const char* const headingTexts[4] = {"[H, K, L]", "[H, K, L]", "Angle", "Zone"};
    for (int i = 0; i < 4; ++i) {
        labels[i] = new QLabel(QLatin1String(headingTexts[i]), central);
        labels[i]->setObjectName(QStringLiteral("heading%1").arg(i + 1));
        QFont font(QStringLiteral("Lucida Grande"), fList->font().pointSize());
        font.setWeight(QFont::Bold);
        labels[i]->setFont(font);
    }
    AlignHeadings(headings, labels, fList);
    setCentralWidget(central);

    connect(update, &QPushButton::clicked, this, &THKLCalculatorWindow::UpdateLatticeParameters);
    connect(calculate, &QPushButton::clicked, this, &THKLCalculatorWindow::CalculateAngles);
    // Each index edit has its own slot because textEdited carries only the text, not the field it
    // came from.
    void (THKLCalculatorWindow::*editSlots[2][3])(const QString&) = {
        {&THKLCalculatorWindow::h1Edited, &THKLCalculatorWindow::k1Edited, &THKLCalculatorWindow::l1Edited},
        {&THKLCalculatorWindow::h2Edited, &THKLCalculatorWindow::k2Edited, &THKLCalculatorWindow::l2Edited}};
    // textEdited is sent for typing but not for setText, so ShowReflection can fill the fields
    // without calling back into IndexEdited.
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 3; ++i)
            connect(Field(kIndexNames[r][i]), &QLineEdit::textEdited, this, editSlots[r][i]);
}

void THKLCalculatorWindow::ShowCell()
{
    using namespace hkl_calculator;
    using SimulationDialogFields::Format;
    // The cell keeps its angles in radians and the form shows degrees: pi / 2 becomes 90.00.
    const double values[6] = {fCell.a, fCell.b, fCell.c, fCell.alpha * kDegrees, fCell.beta * kDegrees,
                              fCell.gamma * kDegrees};
    for (int i = 0; i < 6; ++i)
        Field(kCellNames[i])->setText(Format(i < 3 ? "%.4f" : "%.2f", values[i]));
}

void THKLCalculatorWindow::UpdateReflection(int which) { ShowReflection(which, true); }

void THKLCalculatorWindow::ShowReflection(int which, bool indices)
{
    using namespace hkl_calculator;
    using SimulationDialogFields::Format;
    if (which != 0 && which != 1)
        return;
    const THkl& r = fReflections[which];
    const double g = ReciprocalVectorLength(fCell, r.data());
    for (int i = 0; indices && i < 3; ++i)
        Field(kIndexNames[which][i])->setText(Format("%.0f", r[size_t(i)]));
    // (0 0 0) has no plane spacing: the fields must not keep the last reflection's.
    if (!(g > 0) || !std::isfinite(g)) {
        Field(kLengthNames[which])->clear();
        Field(kSpacingNames[which])->clear();
        return;
    }
    Field(kLengthNames[which])->setText(Format("%.4f", g));
    // The spacing is the reciprocal of the length: 0.5 gives 2.0000.
    Field(kSpacingNames[which])->setText(Format("%.4f", 1.0 / g));
}

void THKLCalculatorWindow::IndexEdited(int which, int index, const QString& text)
{
    // Text that is not a whole number counts as 0, so an emptied field or a lone minus sign gives
    // index 0. A value outside the range, such as 12345, is ignored and the reflection keeps its
    // last index.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    const int v = ok ? value : 0;
    if (v < -9999 || v > 9999)
        return;
    fReflections[which][size_t(index)] = v;
    // The typed text stays: rewriting it would turn a minus sign typed first into 0.
    ShowReflection(which, false);
}

void THKLCalculatorWindow::UpdateLatticeParameters()
{
    using namespace hkl_calculator;
    double values[6];
    // All six fields are checked before the cell is touched: the first bad one raises the alert
    // and leaves cell and form alone. The comparisons are negated so that NaN fails them too.
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const QString text = Field(kCellNames[i])->text();
        values[i] = LeadingNumber(text, &ok);
        // A cell of zero lengths or flat angles has no reciprocal cell: the copy keeps its own.
        if (!ok || !(values[i] > 0) || (i >= 3 && !(values[i] < 180))) {
            ShowAlert(QStringLiteral("Improper Value - \"%1\" - for the cell").arg(text));
            return;
        }
    }
    // The values are tried on a copy, since angles that pass one by one may still not fit
    // together: 30, 30 and 120 degrees cannot close a cell. SetCell takes degrees as typed. fCell
    // changes only when the volume is positive and finite.
    TCellGeometry cell = fCell;
    cell.SetCell(values[0], values[1], values[2], values[3], values[4], values[5]);
    if (!(cell.volume > 0) || !std::isfinite(cell.volume)) {
        ShowAlert(QStringLiteral("The cell angles do not form a cell"));
        return;
    }
    fCell = cell;
    // The accepted cell is written back, so a typed 5.43 turns into 5.4300.
    ShowCell();
    UpdateReflection(0);
    UpdateReflection(1);
}

void THKLCalculatorWindow::CalculateAngles()
{
    // fPairs and the list are filled in the same order, so list row n belongs to fPairs[n].
    fPairs = ReflectionPairs(fCell, fReflections[0], fReflections[1]);
    fList->clear();
    for (const TReflectionPair& pair : fPairs)
        fList->addItem(FormatReflectionPair(pair));
}
