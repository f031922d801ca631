#include "diffraction/ui/PatternOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/DrawingHelpers.h"
#include "core/ui/SmallWidgets.h"
#include "diffraction/TRecipLattice.h"

TPatternOptionsDialog::TPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent)
    : QDialog(parent), fPattern(pattern)
{
    QFont f = font();
    f.setPointSize(11);
    setFont(f);
}

QLineEdit* TPatternOptionsDialog::AddField(QGridLayout* grid, int row, int column, const char* name,
                                           const char* label, const QString& text)
{
    if (label && *label)
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, column);
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QLatin1String(name));
    grid->addWidget(e, row, column + 1);
    return e;
}

QCheckBox* TPatternOptionsDialog::AddCheck(QGridLayout* grid, int row, int column, const char* name,
                                           const char* label)
{
    auto* c = new QCheckBox(QString::fromUtf8(label), this);
    c->setObjectName(QLatin1String(name));
    grid->addWidget(c, row, column);
    return c;
}

QRadioButton* TPatternOptionsDialog::AddRadio(QGridLayout* grid, int row, int column, const char* name,
                                              const char* label)
{
    auto* r = new QRadioButton(QString::fromUtf8(label), this);
    r->setObjectName(QLatin1String(name));
    grid->addWidget(r, row, column);
    return r;
}

TColorButton* TPatternOptionsDialog::AddColor(QGridLayout* grid, int row, int column, const char* name,
                                              const char* label)
{
    auto* b = new TColorButton(this);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(16, 16);
    grid->addWidget(b, row, column);
    grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, column + 1);
    return b;
}

QLineEdit* TPatternOptionsDialog::Field(const char* name) const { return findChild<QLineEdit*>(QLatin1String(name)); }
QCheckBox* TPatternOptionsDialog::Check(const char* name) const { return findChild<QCheckBox*>(QLatin1String(name)); }
QRadioButton* TPatternOptionsDialog::Radio(const char* name) const
{
    return findChild<QRadioButton*>(QLatin1String(name));
}

float TPatternOptionsDialog::Number(const char* name) const { return Field(name)->text().trimmed().toFloat(); }

void TPatternOptionsDialog::ShowLabelFlags()
{
    const TRecipLattice& p = *fPattern;
    Check("indexDiffractionSpots")->setChecked(p.indexDiffractionSpots);
    Check("showDSpacings")->setChecked(p.showDSpacings);
    Radio("dspacingRealUnits")->setChecked(!p.dspacingReciprocaUnits);
    Radio("dspacingReciprocaUnits")->setChecked(p.dspacingReciprocaUnits);
    Radio("dspacingRealUnits")->setEnabled(p.showDSpacings);
    Radio("dspacingReciprocaUnits")->setEnabled(p.showDSpacings);
    if (QCheckBox* holz = Check("indexHOLZLines"))
        holz->setChecked(p.indexHOLZLines);
    Check("drawKikuchiLines")->setChecked(p.drawKikuchiLines);
    Check("includeHOLZLines")->setChecked(p.includeHOLZLines);
    Check("indexKikuchiLines")->setChecked(p.indexKikuchiLines);
    Check("includeHOLZLines")->setEnabled(p.drawKikuchiLines);
    Check("indexKikuchiLines")->setEnabled(p.drawKikuchiLines);
}

void TPatternOptionsDialog::FinishForm(QGridLayout* outer, int row, int column, int columnSpan)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box, row, column, 1, columnSpan, Qt::AlignRight);
    QFont small = font();
    small.setPointSize(8);
    for (QWidget* w : findChildren<QWidget*>())
        if (w != box && !box->isAncestorOf(w))
            w->setFont(small);
}

void TPatternOptionsDialog::drawKikuchiLinesToggled(bool on)
{
    fPattern->drawKikuchiLines = on;
    Check("includeHOLZLines")->setEnabled(on);
    Check("indexKikuchiLines")->setEnabled(on);
}

void TPatternOptionsDialog::showDSpacingsToggled(bool on)
{
    fPattern->showDSpacings = on;
    Radio("dspacingRealUnits")->setEnabled(on);
    Radio("dspacingReciprocaUnits")->setEnabled(on);
}

QString PatternValueNotPositive(const char* label)
{
    return QStringLiteral("Improper Value for %1: it must be greater than 0.").arg(QString::fromUtf8(label));
}

QString TPatternOptionsDialog::CheckPatternLimits(float maxG, float diskRadius, const char* diskLabel) const
{
    if (!(maxG > 0))
        return PatternValueNotPositive("Maximum G-Vector [1/A]");
    if (!(diskRadius > 0))
        return PatternValueNotPositive(diskLabel);
    int h = 0, k = 0, l = 0;
    QString message;
    if (maxG != fPattern->maxGVector &&
        !TRecipLattice::TableRanges(fPattern->aStar, fPattern->bStar, fPattern->cStar, maxG, &h, &k, &l, &message))
        return message;
    return QString();
}

void TPatternOptionsDialog::TakeColor(const QColor& c, TRGBAColor* working)
{
    const float alpha = working->alpha;
    QColorToRGBA(&c, working);
    working->alpha = alpha;
}
