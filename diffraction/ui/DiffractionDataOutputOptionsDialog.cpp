/*
 * Builds a fixed-size form with four titled boxes side by side, each holding two radio buttons,
 * above an OK and Cancel row. A small table of texts drives two nested loops that create the boxes
 * and their buttons. The choices stay in the widgets, which carry object names to find them by; OK
 * and Cancel just close the form.
 */
#include "diffraction/ui/DiffractionDataOutputOptionsDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

TDiffractionDataOutputOptionsDialog::TDiffractionDataOutputOptionsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDiffractionDataOutputOptionsDialog"));
    setWindowTitle(QStringLiteral("Output Options"));
    setFixedSize(596, 172);
    auto* layout = new QVBoxLayout(this);
    auto* outer = new QGroupBox(QStringLiteral("Diffraction Data Output Options"), this);
    outer->setObjectName(QStringLiteral("groupBox_5"));
    auto* row = new QHBoxLayout(outer);
    const struct {
        const char* title;
        const char* first;
        const char* second;
    } pairs[] = {{"Amplitude/Intensity", "Amplitude", "Intensity"},
                 {"Phase", "Radians", "Degrees"},
                 {"h,k,l Indexing", "3D Indices [h,k,l]", "2D Indices [h,k,0]"},
                 {"Numbers", "Real", "Scaled Integers"}};
    // Counts on across the boxes instead of restarting in each, so the eight object names stay
    // distinct: the Phase box holds radioButton_3 and radioButton_4.
    int button = 1;
    for (int i = 0; i < 4; ++i) {
        auto* box = new QGroupBox(QString::fromLatin1(pairs[i].title), outer);
        // The names run groupBox, groupBox_2 and so on to groupBox_4; the enclosing box already
        // has groupBox_5.
        box->setObjectName(i == 0 ? QStringLiteral("groupBox") : QStringLiteral("groupBox_%1").arg(i + 1));
        auto* column = new QVBoxLayout(box);
        for (const char* text : {pairs[i].first, pairs[i].second}) {
            // Radio buttons in one box exclude each other; none is checked at first.
            auto* r = new QRadioButton(QString::fromLatin1(text), box);
            r->setObjectName(button == 1 ? QStringLiteral("radioButton")
                                         : QStringLiteral("radioButton_%1").arg(button));
            column->addWidget(r);
            ++button;
        }
        row->addWidget(box);
    }
    layout->addWidget(outer);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 0, Qt::AlignRight);
}
