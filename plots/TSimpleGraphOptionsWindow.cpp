#include "plots/TSimpleGraphOptionsWindow.h"

#include "plots/PlotStyle.h"
#include "plots/TGraphWidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

TSimpleGraphOptionsWindow::TSimpleGraphOptionsWindow(TGraphWidget* owner, TPlotStyle* record, QWidget* parent)
    : QDialog(parent), fRecord(record), fOwner(owner)
{
    setWindowTitle(QStringLiteral("Graph Options"));
    BuildForm();
    ReadRecord();
    struct Row {
        const char* name;
        void (TSimpleGraphOptionsWindow::*slot)();
    };
    const Row rows[] = {
        {"graphStyleLine", &TSimpleGraphOptionsWindow::setGraphStyleToLine},
        {"graphStylePoint", &TSimpleGraphOptionsWindow::setGraphStyleToPoint},
        {"graphStylePointLine", &TSimpleGraphOptionsWindow::setGraphStyleToPointLine},
        {"graphStyleSquares", &TSimpleGraphOptionsWindow::setPointStyleToSquares},
        {"graphStyleCrosses", &TSimpleGraphOptionsWindow::setPointStyleToCrosses},
        {"graphStyleCircles", &TSimpleGraphOptionsWindow::setPointStyleToCircles},
    };
    for (const Row& row : rows)
        if (auto* b = findChild<QRadioButton*>(QLatin1String(row.name)))
            connect(b, &QRadioButton::clicked, this, row.slot);
    if (auto* size = findChild<QLineEdit*>(QStringLiteral("graphStylePointSize")))
        connect(size, &QLineEdit::textEdited, this, &TSimpleGraphOptionsWindow::setMarkerSize);
    if (auto* filled = findChild<QCheckBox*>(QStringLiteral("graphStyleDrawFilled")))
        connect(filled, &QCheckBox::clicked, this, &TSimpleGraphOptionsWindow::setMarkersFilled);
}

void TSimpleGraphOptionsWindow::BuildForm()
{
    resize(219, 122);
    auto* group = new QGroupBox(QStringLiteral("Graph Style"), this);
    group->setObjectName(QStringLiteral("groupBox_4"));
    auto* grid = new QGridLayout(group);
    // Drawing style and marker shape are two independent choices.
    auto* styles = new QWidget(group);
    auto* styleColumn = new QVBoxLayout(styles);
    styleColumn->setContentsMargins(0, 0, 0, 0);
    auto* markers = new QWidget(group);
    auto* markerColumn = new QVBoxLayout(markers);
    markerColumn->setContentsMargins(0, 0, 0, 0);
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
    auto* filled = new QCheckBox(QStringLiteral("Draw Filled"), group);
    filled->setObjectName(QStringLiteral("graphStyleDrawFilled"));
    grid->addWidget(filled, 1, 0);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Point Size"), group));
    auto* size = new QLineEdit(QStringLiteral("2"), group);
    size->setObjectName(QStringLiteral("graphStylePointSize"));
    sizeRow->addWidget(size);
    grid->addLayout(sizeRow, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
}

void TSimpleGraphOptionsWindow::ReadRecord()
{
    if (!fRecord)
        return;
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
    if (auto* size = findChild<QLineEdit*>(QStringLiteral("graphStylePointSize")))
        size->setText(QString::number(fRecord->markerSize));
    if (auto* filled = findChild<QCheckBox*>(QStringLiteral("graphStyleDrawFilled")))
        filled->setChecked(fRecord->drawFilledMarkers);
}

template <class Change> void TSimpleGraphOptionsWindow::Apply(Change change)
{
    if (fRecord)
        change(*fRecord);
    if (fOwner)
        fOwner->ChangeAllCurveStyles(change);
}

void TSimpleGraphOptionsWindow::setGraphStyleToLine() { Apply([](TPlotStyle& s) { s.graphStyle = kGraphLine; }); }
void TSimpleGraphOptionsWindow::setGraphStyleToPoint() { Apply([](TPlotStyle& s) { s.graphStyle = kGraphPoints; }); }
void TSimpleGraphOptionsWindow::setGraphStyleToPointLine()
{
    Apply([](TPlotStyle& s) { s.graphStyle = kGraphPointsLine; });
}
void TSimpleGraphOptionsWindow::setPointStyleToSquares() { Apply([](TPlotStyle& s) { s.markerStyle = kMarkerSquare; }); }
void TSimpleGraphOptionsWindow::setPointStyleToCrosses() { Apply([](TPlotStyle& s) { s.markerStyle = kMarkerCross; }); }
void TSimpleGraphOptionsWindow::setPointStyleToCircles() { Apply([](TPlotStyle& s) { s.markerStyle = kMarkerCircle; }); }

void TSimpleGraphOptionsWindow::setMarkerSize(const QString& text)
{
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok);
    // Not a number reads as 0; a size beyond 16 bits is held at its limit
    // rather than wrapping round to some other size.
    const auto size = std::int16_t(ok ? std::clamp<long long>(v, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max())
                                      : 0);
    Apply([size](TPlotStyle& s) { s.markerSize = size; });
}

void TSimpleGraphOptionsWindow::setMarkersFilled(bool filled)
{
    Apply([filled](TPlotStyle& s) { s.drawFilledMarkers = filled; });
}
