#include "crystal/ui/TSetViewDirectionDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <cstring>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"

TSetViewDirectionDialog::TSetViewDirectionDialog(double* direction, QWidget* parent)
    : QDialog(parent), fDirection(direction)
{
    setObjectName(QStringLiteral("TSetViewDirectionDialog"));
    setWindowTitle(QStringLiteral("Set The View"));
    auto* grid = new QGridLayout(this);
    auto* title = new QLabel(QStringLiteral("Viewing Direction"), this);
    title->setObjectName(QStringLiteral("label_4"));
    grid->addWidget(title, 0, 0, 1, 6);
    const char* labels[3] = {"label", "label_2", "label_3"};
    const char* names[3] = {"zoneAxisU", "zoneAxisV", "zoneAxisW"};
    const char* letters[3] = {"u", "v", "w"};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(QString::fromLatin1(letters[i]), this);
        l->setObjectName(QString::fromLatin1(labels[i]));
        // Up to six significant digits, so a fractional direction reads back as it was.
        fFields[i] = new QLineEdit(QString::number(direction ? direction[i] : 0.0, 'g', 6), this);
        fFields[i]->setObjectName(QString::fromLatin1(names[i]));
        grid->addWidget(l, 1, 2 * i);
        grid->addWidget(fFields[i], 1, 2 * i + 1);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TSetViewDirectionDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(box, 2, 0, 1, 6);
    resize(350, 99);
}

void TSetViewDirectionDialog::accept()
{
    double v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = fFields[i]->text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v[i])) {
            ShowAlert(QStringLiteral("The %1 index of the view direction is not a number.")
                          .arg(QLatin1Char("uvw"[i])));
            return;
        }
    }
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) {
        ShowAlert(QStringLiteral("The view direction cannot be [0 0 0]."));
        return;
    }
    if (fDirection)
        for (int i = 0; i < 3; ++i)
            fDirection[i] = v[i];
    QDialog::accept();
}

bool RunSetViewDirectionDialog(TCrystal& crystal, QWidget* parent)
{
    double direction[4];
    std::memcpy(direction, crystal.zoneAxis, sizeof direction);
    TSetViewDirectionDialog dialog(direction, parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    crystal.SetZoneAxis(direction);
    crystal.ComputeProjectionExtent();
    crystal.CenterInView();
    return true;
}
