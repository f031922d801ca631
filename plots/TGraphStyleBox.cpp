/*
 * Builds a form of style controls and turns each user edit into a small function that writes one
 * field of a TPlotStyle. Apply runs that function on the box's record and the owner's curves, then
 * hands it on through the signals; ReadRecord goes the other way, from record to controls. The
 * controls are found by object name rather than kept as members, so the names set in BuildForm tie
 * building, reading and connecting together.
 */
#include "plots/TGraphStyleBox.h"
#include "core/ui/NumberFields.h"

#include "plots/PlotStyle.h"
#include "plots/TGraphWidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

TGraphStyleBox::TGraphStyleBox(TGraphWidget* owner, TPlotStyle* record, QWidget* parent)
    : QGroupBox(QStringLiteral("Graph Style"), parent), fRecord(record), fOwner(owner)
{
    setObjectName(QStringLiteral("groupBox_4"));
    // BuildForm has to come first: ReadRecord and the connections below look the controls up with
    // findChild, and one that does not exist yet would be passed over without an error.
    BuildForm();
    ReadRecord();
    struct Row {
        const char* name;
        void (TGraphStyleBox::*slot)();
    };
    // Each name must match one set in BuildForm; a row whose name is not found is skipped and its
    // button stays unconnected.
    const Row rows[] = {
        {"graphStyleLine", &TGraphStyleBox::setGraphStyleToLine},
        {"graphStylePoint", &TGraphStyleBox::setGraphStyleToPoint},
        {"graphStylePointLine", &TGraphStyleBox::setGraphStyleToPointLine},
        {"graphStyleSquares", &TGraphStyleBox::setPointStyleToSquares},
        {"graphStyleCrosses", &TGraphStyleBox::setPointStyleToCrosses},
        {"graphStyleCircles", &TGraphStyleBox::setPointStyleToCircles},
    };
    // clicked and textEdited are emitted for the user's actions, not for setChecked or setText.
    // ReadRecord can therefore fill the controls without starting a new edit, which would
    // otherwise go round between boxes on one record.
    for (const Row& row : rows)
        if (auto* b = findChild<QRadioButton*>(QLatin1String(row.name)))
            connect(b, &QRadioButton::clicked, this, row.slot);
    if (auto* size = findChild<QLineEdit*>(QStringLiteral("graphStylePointSize")))
        connect(size, &QLineEdit::textEdited, this, &TGraphStyleBox::setMarkerSize);
    if (auto* filled = findChild<QCheckBox*>(QStringLiteral("graphStyleDrawFilled")))
        connect(filled, &QCheckBox::clicked, this, &TGraphStyleBox::setMarkersFilled);
}

void TGraphStyleBox::BuildForm()
{
    auto* grid = new QGridLayout(this);
    // Drawing style and marker shape are two independent choices.
    auto* styles = new QWidget(this);
    auto* styleColumn = new QVBoxLayout(styles);
    styleColumn->setContentsMargins(0, 0, 0, 0);
    styleColumn->setSpacing(0);
    auto* markers = new QWidget(this);
    auto* markerColumn = new QVBoxLayout(markers);
    markerColumn->setContentsMargins(0, 0, 0, 0);
    markerColumn->setSpacing(0);
    // The parent matters as well as the column: radio buttons with the same parent exclude each
    // other, so the two holder widgets make two separate groups.
    auto radio = [](const char* name, const char* text, QWidget* parent, QVBoxLayout* column) {
        auto* b = new QRadioButton(QString::fromLatin1(text), parent);
        b->setObjectName(QLatin1String(name));
        column->addWidget(b);
    };
    radio("graphStyleLine", "Line", styles, styleColumn);
    radio("graphStylePoint", "Points", styles, styleColumn);
    radio("graphStylePointLine", "Points + Line", styles, styleColumn);
    radio("graphStyleSquares", "Squares", markers, markerColumn);
    radio("graphStyleCrosses", "Crosses", markers, markerColumn);
    radio("graphStyleCircles", "Circles", markers, markerColumn);
    grid->addWidget(styles, 0, 0);
    grid->addWidget(markers, 0, 1);
    auto* filled = new QCheckBox(QStringLiteral("Draw Filled"), this);
    filled->setObjectName(QStringLiteral("graphStyleDrawFilled"));
    grid->addWidget(filled, 1, 0);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Point Size"), this));
    auto* size = new QLineEdit(QStringLiteral("2"), this);
    size->setObjectName(QStringLiteral("graphStylePointSize"));
    size->setMaximumWidth(50);
    sizeRow->addWidget(size);
    grid->addLayout(sizeRow, 1, 1);
}

void TGraphStyleBox::ReadRecord()
{
    if (!fRecord)
        return;
    // Only true is written: checking one button makes Qt clear the others of its group, while the
    // checked button of such a group refuses setChecked(false).
    auto check = [this](const char* name, bool on) {
        if (auto* b = findChild<QRadioButton*>(QLatin1String(name)); b && on)
            b->setChecked(true);
    };
    check("graphStyleLine", fRecord->graphStyle == kGraphLine);
    check("graphStylePoint", fRecord->graphStyle == kGraphPoints);
    check("graphStylePointLine", fRecord->graphStyle == kGraphPointsLine);
    check("graphStyleSquares", fRecord->markerStyle == kMarkerSquare);
    check("graphStyleCrosses", fRecord->markerStyle == kMarkerCross);
    check("graphStyleCircles", fRecord->markerStyle == kMarkerCircle);
    // The text being typed stays as it is while it says the same size.
    if (auto* size = findChild<QLineEdit*>(QStringLiteral("graphStylePointSize"));
        size && size->text().trimmed() != QString::number(fRecord->markerSize))
        size->setText(QString::number(fRecord->markerSize));
    if (auto* filled = findChild<QCheckBox*>(QStringLiteral("graphStyleDrawFilled")))
        filled->setChecked(fRecord->drawFilledMarkers);
}

// The record is written before the signals go out, so a box that answers styleChanged with
// ReadRecord finds the new value. fieldEdited carries the edit itself, which lets other curves
// take this one field and keep the rest of their style. Either pointer may be null; the signals
// are sent all the same.
template <class Change> void TGraphStyleBox::Apply(Change change)
{
    if (fRecord)
        change(*fRecord);
    if (fOwner)
        fOwner->ChangeAllCurveStyles(change);
    emit fieldEdited(TPlotStyleChange(change));
    emit styleChanged();
}

void TGraphStyleBox::setGraphStyleToLine() { Apply([](TPlotStyle& s) { s.graphStyle = kGraphLine; }); }
void TGraphStyleBox::setGraphStyleToPoint() { Apply([](TPlotStyle& s) { s.graphStyle = kGraphPoints; }); }
void TGraphStyleBox::setGraphStyleToPointLine() { Apply([](TPlotStyle& s) { s.graphStyle = kGraphPointsLine; }); }
void TGraphStyleBox::setPointStyleToSquares() { Apply([](TPlotStyle& s) { s.markerStyle = kMarkerSquare; }); }
void TGraphStyleBox::setPointStyleToCrosses() { Apply([](TPlotStyle& s) { s.markerStyle = kMarkerCross; }); }
void TGraphStyleBox::setPointStyleToCircles() { Apply([](TPlotStyle& s) { s.markerStyle = kMarkerCircle; }); }

std::int16_t MarkerSizeFromText(const QString& text)
{
    // "5." on the way to "5.5" reads 5.
    const double v = std::trunc(LeadingNumber(text.trimmed()));
    // The clamp works on the double, before the cast, because converting a value outside the
    // 16-bit range is undefined: 40000 is first held at 32767.
    return std::int16_t(std::clamp<double>(v, std::numeric_limits<std::int16_t>::min(),
                                           std::numeric_limits<std::int16_t>::max()));
}

void TGraphStyleBox::setMarkerSize(const QString& text)
{
    const std::int16_t size = MarkerSizeFromText(text);
    Apply([size](TPlotStyle& s) { s.markerSize = size; });
}

void TGraphStyleBox::setMarkersFilled(bool filled)
{
    Apply([filled](TPlotStyle& s) { s.drawFilledMarkers = filled; });
}
