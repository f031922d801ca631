/*
 * Builds a small panel over one crystal's section plane and copies values both ways between
 * widgets and crystal. LoadSettings fills the widgets from the crystal; applySettings reads all of
 * them except the colour back, whichever one changed, and changeColor handles the colour alone.
 * Both handlers return early while fReady is false, which keeps a programmatic fill from being
 * taken for an edit. ShowPlaneControl is the entry point: it finds the panel among the view's
 * direct children or creates it there, so the widget tree is the only record of an existing panel.
 */
#include "crystal/ui/TEditPlaneDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "core/ui/SmallWidgets.h"
#include "crystal/model/TCrystal.h"

TEditPlaneDialog::TEditPlaneDialog(TCrystal* crystal, QWidget* parent)
    : QDialog(parent), fCrystal(crystal), fView(parent)
{
    setWindowTitle(QStringLiteral("Plane Control: ") + QString::fromLatin1(crystal ? crystal->name : ""));
    auto* v = new QVBoxLayout(this);
    // Returns a plain QWidget pointer, which is why callers that keep the widget cast it back to
    // the type they have just created.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto* top = new QHBoxLayout;
    fShow = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Show Plane"), this), "showPlane"));
    top->addWidget(fShow);
    top->addWidget(named(new QLabel(QStringLiteral("Plane Color"), this), "label_7"));
    fColor = static_cast<TColorButton*>(named(new TColorButton(this), "planeColor"));
    top->addWidget(fColor);
    v->addLayout(top);
    v->addWidget(named(new QLabel(QStringLiteral("Use up/down arrows to move plane"), this), "label_8"));
    auto* indices = new QGridLayout;
    const char* labels[3] = {"label_2", "label_3", "label_4"};
    const char* letters[3] = {"h", "k", "l"};
    const char* fields[3] = {"planeH", "planeK", "planeL"};
    for (int i = 0; i < 3; ++i) {
        indices->addWidget(named(new QLabel(QString::fromLatin1(letters[i]), this), labels[i]), 0, i);
        fIndex[i] = static_cast<QLineEdit*>(named(new QLineEdit(this), fields[i]));
        indices->addWidget(fIndex[i], 1, i);
    }
    v->addLayout(indices);
    fHideInside = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Hide Atoms Inside"), this), "hideAtomsInside"));
    fHideOutside = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Hide Atoms Outside"), this), "hideAtomsOutside"));
    v->addWidget(fHideInside);
    v->addWidget(fHideOutside);
    v->addWidget(named(new QLabel(QStringLiteral("Opacity"), this), "label"));
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(named(new QLabel(QStringLiteral("0"), this), "label_5"));
    fOpacity = static_cast<QSlider*>(named(new QSlider(Qt::Horizontal, this), "opacity"));
    fOpacity->setRange(0, 100);
    fOpacity->setTickPosition(QSlider::TicksBelow);
    sliderRow->addWidget(fOpacity);
    sliderRow->addWidget(named(new QLabel(QStringLiteral("1"), this), "label_6"));
    v->addLayout(sliderRow);
    auto* close = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Close"), this), "close"));
    // Push buttons in a QDialog are auto-default, so without this Return in an index field would
    // press Close and hide the panel.
    close->setAutoDefault(false);
    v->addWidget(close, 0, Qt::AlignRight);

    connect(fOpacity, &QSlider::valueChanged, this, &TEditPlaneDialog::applySettings);
    for (QCheckBox* b : {fShow, fHideInside, fHideOutside})
        connect(b, &QCheckBox::toggled, this, &TEditPlaneDialog::applySettings);
    for (QLineEdit* e : fIndex) {
        // textChanged also fires for setText, so it relies on the fReady guard; textEdited fires
        // for typing only, so LoadSettings never switches the plane on through planeEdited.
        connect(e, &QLineEdit::textChanged, this, &TEditPlaneDialog::applySettings);
        connect(e, &QLineEdit::textEdited, this, &TEditPlaneDialog::planeEdited);
    }
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    if (crystal)
        fColor->setColor(crystal->planeColor);
    connect(fColor, &TColorButton::modified, this, &TEditPlaneDialog::changeColor);
    // The signals are already connected here, but fReady is still false, so this first fill writes
    // nothing back. Setting fReady any earlier would let half-filled widgets overwrite the
    // crystal.
    LoadSettings();
    fReady = true;
    setFixedSize(sizeHint());
}

void TEditPlaneDialog::LoadSettings()
{
    if (!fCrystal)
        return;
    // Restores the previous value instead of plain true: the constructor's call must leave the
    // handlers off, while a reload of an existing panel must leave them on.
    const bool ready = fReady;
    // Without this the first setChecked that changes a box would run applySettings and store the
    // other widgets' old values in the crystal before they are loaded.
    fReady = false;
    fShow->setChecked(fCrystal->showPlane);
    fHideInside->setChecked(fCrystal->hideAtomsBelowPlane);
    fHideOutside->setChecked(fCrystal->hideAtomsAbovePlane);
    for (int i = 0; i < 3; ++i) {
        fIndex[i]->setText(QString::number(fCrystal->planeIndices[i], 'g', 6));
        // Primes the comparison in applySettings, so a later change of opacity alone does not
        // count as a change of indices.
        fLast[i] = std::int16_t(fCrystal->planeIndices[i]);
    }
    fOpacity->setValue(int(fCrystal->planeOpacity * 100.0f));
    fColor->setColor(fCrystal->planeColor);
    fReady = ready;
}

void TEditPlaneDialog::applySettings()
{
    if (!fReady || !fCrystal)
        return;
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Text that is not a whole decimal number, such as an empty field or a lone minus sign
        // while typing, counts as 0 instead of stopping the update.
        int v = fIndex[i]->text().trimmed().toInt(&ok, 10);
        if (!ok)
            v = 0;
        fCrystal->planeIndices[i] = double(v);
        // Compared with the value of the previous run. Typing a 2 after 1 gives 12 against 1, so
        // the plane is rebuilt; moving the slider next gives 12 against 12 and leaves it in place.
        if (std::int16_t(v) != fLast[i])
            changed = true;
        fLast[i] = std::int16_t(v);
    }
    // The slider counts hundredths: 35 is stored as 0.35.
    fCrystal->planeOpacity = fOpacity->value() / 100.0f;
    fCrystal->hideAtomsBelowPlane = fHideInside->isChecked();
    fCrystal->hideAtomsAbovePlane = fHideOutside->isChecked();
    fCrystal->showPlane = fShow->isChecked();
    // A plane moved with the arrow keys stays where it is when only the look changes.
    if (fCrystal->showPlane && (!fCrystal->SectionPlanePlaced() || changed))
        fCrystal->BuildSectionPlane();
    fCrystal->BuildModel();
    fCrystal->Invalidate();
    // fView is a QPointer and reads as null if there was no parent or the view has been destroyed.
    if (fView)
        fView->update();
}

// Typing an index implies wanting to see the plane. If the box was off, its toggled signal runs
// applySettings; if it was on, nothing more happens here.
void TEditPlaneDialog::planeEdited(const QString&) { fShow->setChecked(true); }

void TEditPlaneDialog::changeColor(QColor color)
{
    if (!fReady || !fCrystal)
        return;
    // The alpha of the picked colour is not used; transparency comes from the slider through
    // planeOpacity.
    fCrystal->planeColor.red = float(color.redF());
    fCrystal->planeColor.green = float(color.greenF());
    fCrystal->planeColor.blue = float(color.blueF());
}

TEditPlaneDialog* ShowPlaneControl(TCrystal& crystal, QWidget* view)
{
    if (crystal.supercellMode)
        crystal.MakeSupercell();  // the plane is placed in the one cell the drawn block becomes
    // Close only hides the panel, so it stays a child of the view and is found here the next time.
    TEditPlaneDialog* panel = view ? view->findChild<TEditPlaneDialog*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (panel)
        panel->LoadSettings();
    else {
        panel = new TEditPlaneDialog(&crystal, view);
        panel->setWindowFlag(Qt::Window);
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}
