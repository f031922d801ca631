/*
 * A dialog for editing the display limits of a surface window's three axes. The constructor reads
 * the current limits from the window into text fields and shows the image's full extent beside
 * them. Nothing reaches the window until OK, when accept() parses the fields, sets each axis range
 * and asks for a redraw; Cancel leaves the window as it was. Both directions must map rows to
 * graph axes in the same order.
 */
#include "view3d/TSurfaceSettingsDialog.h"
#include "view3d/TSurfaceWindow.h"

#include "image/TArray.h"
#include "image/TImage.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TSurfaceSettingsDialog::TSurfaceSettingsDialog(TSurfaceWindow* window) : QDialog(nullptr), fWindow(window)
{
    setObjectName(QStringLiteral("TSurfaceSettingsDialog"));
    setWindowTitle(QStringLiteral("Display Limits"));
    resize(352, 188);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    outer->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Min"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Max"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Range"), this), 0, 3);
    // Row labels in the image's naming, fields in the graph's: x columns,
    // the graph's z the rows, its y the values.
    const struct {
        const char* label;
        const char* min;
        const char* max;
        const char* range;
        const char* rangeText;
        // The graph axis passed to AxisRange. The second row uses axis 2 and the third axis 1,
        // because the graph's vertical axis carries the values. accept() repeats this order as 0,
        // 2, 1, so a change here must be made there too.
        int axis;
    } rows[] = {{"X-Axis", "xMin", "xMax", "xrange", "x-range", 0},
                {"Y-Axis", "zMin", "zMax", "zrange", "z-range", 2},
                {"Z-Axis", "yMin", "yMax", "yrange", "y-range", 1}};
    TImage* image = window ? window->Image() : nullptr;
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QLatin1String(rows[r].label), this), r + 1, 0);
        fMin[r] = new QLineEdit(QStringLiteral("0"), this);
        fMin[r]->setObjectName(QLatin1String(rows[r].min));
        fMax[r] = new QLineEdit(QStringLiteral("0"), this);
        fMax[r]->setObjectName(QLatin1String(rows[r].max));
        fRange[r] = new QLabel(QLatin1String(rows[r].rangeText), this);
        fRange[r]->setObjectName(QLatin1String(rows[r].range));
        grid->addWidget(fMin[r], r + 1, 1);
        grid->addWidget(fMax[r], r + 1, 2);
        grid->addWidget(fRange[r], r + 1, 3);
        // With no window the limits stay 0 and the fields show 0.
        float lo = 0.0f, hi = 0.0f;
        if (window)
            window->AxisRange(rows[r].axis, &lo, &hi);
        QString text;
        // Six significant digits are kept, so 1234567 appears as 1.23457e+06, and that text is
        // what accept() parses.
        fMin[r]->setText(text.setNum(lo, 'g', 6));
        fMax[r]->setText(text.setNum(hi, 'g', 6));
    }
    // Without pixels the range labels keep their placeholder texts. Pixel ranges are inclusive and
    // start at 0: a width of 512 shows (0 - 511).
    if (image && image->HasPixels()) {
        fRange[0]->setText(QString::asprintf("(%d - %d)", 0, image->Width() - 1));
        fRange[1]->setText(QString::asprintf("(%d - %d)", 0, image->Height() - 1));
        TArray* a = image->GetArray();
        // The third row shows the data's own minimum and maximum, since its axis measures pixel
        // values and not positions.
        fRange[2]->setText(QString::asprintf("(%.2f - %.2f)", a->GetMinimum(), a->GetMaximum()));
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TSurfaceSettingsDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);
}

void TSurfaceSettingsDialog::accept()
{
    // Text that is no number reads as 0, as in every number field.
    const int axes[3] = {0, 2, 1};
    for (int r = 0; r < 3; ++r)
        if (fWindow)
            fWindow->SetAxisRange(axes[r], fMin[r]->text().toFloat(), fMax[r]->text().toFloat());
    // One redraw is requested after all three axes are set.
    if (fWindow)
        fWindow->update();
    // The base call closes the dialog with the accepted result, so it comes after the limits are
    // applied.
    QDialog::accept();
}
