/*
 * Turns typed text into finite numbers and lets a dialog refuse its OK while an editable field
 * holds something else. The caller's value is written only on success, so a refused text leaves it
 * as it was.
 */
#include "crystal/ui/CrystalNumberFields.h"

#include "core/Alerts.h"

#include <QLineEdit>

#include <cmath>

bool ReadCrystalNumber(const QString& text, double& value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString ImproperNumberText(const QString& text)
{
    return QStringLiteral("Improper Value - \"%1\" - is not a number").arg(text);
}

bool CrystalNumberFieldsAccepted(std::initializer_list<QLineEdit*> fields)
{
    for (QLineEdit* e : fields) {
        // isHidden is true only for a field that was itself hidden; one on a tab page that is not
        // showing is still checked.
        if (!e || !e->isEnabled() || e->isReadOnly() || e->isHidden())
            continue;
        // An empty field is the dialog's own check (it names the field).
        double v = 0;
        if (e->text().trimmed().isEmpty() || ReadCrystalNumber(e->text(), v))
            continue;
        e->setFocus();
        e->selectAll();
        ShowAlert(ImproperNumberText(e->text()));
        return false;
    }
    return true;
}
