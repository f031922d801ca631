/*
 * Builds and shows one small options window per mask, with fields that edit the mask while the
 * user types. An accepted edit is written to the mask, the mask announces its change, and the
 * other fields are filled again from it; a refused edit leaves mask and fields as they are.
 * Changes made elsewhere come back through the mask's edited handler. The windows are kept in a
 * map by mask and reused until the mask is destroyed, which also deletes its window. A lattice
 * mask first offers a menu with editing and refining.
 */
#include "overlays/ui/MaskOptionsWindows.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <tuple>
#include <vector>

#include "core/Alerts.h"
#include "core/ui/PopupMenuRunner.h"
#include "overlays/masks/TCircleMask.h"
#include "overlays/masks/TLatticeMask.h"
#include "overlays/masks/TLineMask.h"
#include "overlays/masks/TSpotMask.h"
#include "overlays/masks/TWedgeMask.h"

namespace mask_options {

// The mask pointer serves as key, so an entry has to go when its mask does. The QPointer turns
// null if the window is deleted first, which lookups then report as no window.
std::map<const TMask*, QPointer<QWidget>>& Windows()
{
    static std::map<const TMask*, QPointer<QWidget>> windows;
    return windows;
}

// Adding or subtracting a half before cutting keeps both signs symmetric: 2.5 gives floor(3.0) = 3
// and -2.5 gives ceil(-3.0) = -3.
int RoundHalfAway(double v) { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Base 10; text that is not a number reads as 0. Decimals are read as typed:
// reading "2.5" as 0 would silently zero a width or switch the soft edge off.
double ReadNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// The form holds the mask by plain pointer and its callbacks capture it too, so it must not
// outlive the mask. ShowMaskOptionsWindow ensures this with the destroyed handler. BuildForm adds
// the rows for the kind of mask, and Refill then gives them their values.
class OptionsForm : public QWidget {
public:
    OptionsForm(TMask* mask, const QString& title) : QWidget(nullptr, Qt::WindowStaysOnTopHint), fMask(mask)
    {
        setWindowTitle(title);
        // Closing only hides the window, so the next request can show the same form again.
        setAttribute(Qt::WA_DeleteOnClose, false);
        QFont small = font();
        small.setPointSize(8);
        setFont(small);
        fLayout = new QFormLayout(this);
    }

    // A number field in a row of its own: label (or a colour swatch and a
    // label) in front, the unit after it when one is given.
    QLineEdit* AddEdit(const char* name, const QString& label, std::function<bool(double)> apply,
                       const QString& unit = QString(), const char* swatchName = nullptr, QColor swatch = QColor(),
                       int labelPoints = 0)
    {
        auto* edit = NewEdit(name, apply);
        QWidget* field = WithUnit(edit, unit);
        if (swatchName) {
            // The swatch tells which drawn vector the field counts.
            auto* tag = new QWidget(this);
            auto* row = new QHBoxLayout(tag);
            row->setContentsMargins(0, 0, 0, 0);
            auto* colour = new QFrame(tag);
            colour->setObjectName(QLatin1String(swatchName));
            colour->setFixedSize(12, 12);
            // A plain frame paints no background of its own; without this the palette colour below
            // would not show.
            colour->setAutoFillBackground(true);
            QPalette palette = colour->palette();
            palette.setColor(QPalette::Window, swatch);
            colour->setPalette(palette);
            row->addWidget(colour);
            auto* text = new QLabel(label, tag);
            if (labelPoints > 0) {
                QFont larger = text->font();
                larger.setPointSize(labelPoints);
                text->setFont(larger);
            }
            row->addWidget(text);
            fLayout->addRow(tag, field);
        } else {
            fLayout->addRow(label, field);
        }
        return edit;
    }

    // Makes a field that calls apply on each keystroke. The result of apply tells whether the mask
    // took the value; on false nothing is announced and the typed text stays. Unfinished input
    // therefore passes through apply too: typing 30 first offers 3.
    QLineEdit* NewEdit(const char* name, std::function<bool(double)> apply)
    {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaximumWidth(60);
        // textEdited fires for typing but not for setText, so Refill can write the fields without
        // starting another edit.
        connect(edit, &QLineEdit::textEdited, this, [this, apply](const QString& text) {
            if (apply(ReadNumber(text)))
                Changed();
        });
        return edit;
    }

    // The edit followed by its unit label, or the edit alone.
    QWidget* WithUnit(QLineEdit* edit, const QString& unit)
    {
        if (unit.isEmpty())
            return edit;
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        // The layout moves the edit from the form into the box. Edit() still finds it, because
        // findChild searches nested children.
        row->addWidget(edit);
        row->addWidget(new QLabel(unit, box));
        row->addStretch(1);
        return box;
    }

    // Uses clicked, which setChecked does not emit, so refilling the box never writes back to the
    // mask.
    QCheckBox* NewCheck(const char* name, const QString& text, std::function<void(bool)> apply)
    {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QLatin1String(name));
        connect(box, &QCheckBox::clicked, this, [this, apply](bool on) {
            apply(on);
            Changed();
        });
        return box;
    }

    QCheckBox* AddCheck(const char* name, const QString& text, std::function<void(bool)> apply)
    {
        QCheckBox* box = NewCheck(name, text, apply);
        fLayout->addRow(box);
        return box;
    }

    // Opaque, soft edge and its width (all kinds but line and wedge have the edge).
    void AddCommon(bool softEdge)
    {
        // The opaque box exists for all kinds. Without a soft edge, fSoftEdge and fEdge stay null,
        // and Refill tests for that.
        fOpaque = AddCheck("opaque", QStringLiteral("Opaque mask"), [this](bool on) { fMask->SetOpaque(on); });
        if (!softEdge)
            return;
        // The box switches the edge on and off; the typed width is kept.
        fSoftEdge = NewCheck("useSoftEdge", QStringLiteral("Use soft edge of width"),
                             [this](bool on) { fMask->SetUseSoftEdge(on); });
        // A width of 0 (or no number) switches the edge off, a larger one on.
        fEdge = NewEdit("edgeWidth", [this](double v) {
            // Negative widths are stored as 0. The edit always counts as a change, so the refill
            // that follows brings the soft edge box in line with the mask.
            fMask->SetEdgeWidth(v > 0.0 ? float(v) : 0.0f);
            return true;
        });
        fEdge->setMaximumWidth(40);
        fLayout->addRow(fSoftEdge, WithUnit(fEdge, QStringLiteral("Pixels")));
    }

    // Fixed at the window's size, or larger when its fields need more room.
    void FixSize(int width, int height)
    {
        // The size hint counts only rows already added, so this call belongs after the last one.
        const QSize needed = sizeHint();
        setFixedSize(std::max(width, needed.width()), std::max(height, needed.height()));
    }

    // Both lookups use the object names given when the fields were made and return null for an
    // unknown name. BuildForm uses some results without a test, so the names there must match
    // exactly.
    QCheckBox* Check(const char* name) const { return findChild<QCheckBox*>(QLatin1String(name)); }
    QLineEdit* Edit(const char* name) const { return findChild<QLineEdit*>(QLatin1String(name)); }
    // Tab order through the named fields.
    void TabOrder(std::initializer_list<QWidget*> order)
    {
        // Null entries are skipped and their neighbours linked: A, null, B gives A then B.
        QWidget* before = nullptr;
        for (QWidget* w : order) {
            if (before && w)
                QWidget::setTabOrder(before, w);
            if (w)
                before = w;
        }
    }

    // Runs after a value has been written to the mask: it announces the change first, then updates
    // the fields that depend on it.
    void Changed()
    {
        fMask->NotifyChanged();
        Refill(false);
    }

    // Fields from the mask; the edited field keeps what is typed.
    void Refill(bool all)
    {
        if (fOpaque)
            fOpaque->setChecked(fMask->IsOpaque());
        if (fSoftEdge)
            fSoftEdge->setChecked(fMask->UsesSoftEdge());
        for (auto& [edit, value, built] : fFields)
            if (all || !edit->hasFocus())
                edit->setText(all && built ? built() : value());
        if (fEdge && (all || !fEdge->hasFocus()))
            fEdge->setText(QString::number(RoundHalfAway(fMask->EdgeWidth())));
        update();
    }

    // value: the field's text from the mask; built: its text when the window
    // is filled whole, when that differs.
    void Bind(QLineEdit* edit, std::function<QString()> value, std::function<QString()> built = {})
    {
        fFields.emplace_back(edit, std::move(value), std::move(built));
    }

    // Fields left null belong to rows this kind of mask does not have.
    TMask* fMask;
    QFormLayout* fLayout = nullptr;
    QCheckBox* fOpaque = nullptr;
    QCheckBox* fSoftEdge = nullptr;
    QLineEdit* fEdge = nullptr;
    // Each entry holds an edit, its text for ordinary refills and an optional text for whole
    // fills; the edits are owned by the form.
    std::vector<std::tuple<QLineEdit*, std::function<QString()>, std::function<QString()>>> fFields;
};

QString Whole(double v) { return QString::number(RoundHalfAway(v)); }

// Chooses the form by the mask's class and returns null for a class without options. The values
// are not filled in here, so the caller must call Refill(true) before showing the form.
OptionsForm* BuildForm(TMask* mask)
{
    if (auto* m = dynamic_cast<TCircleMask*>(mask)) {
        auto* f = new OptionsForm(mask, QStringLiteral("Annular Mask Properties"));
        // The radius fields take a value only while the soft edge is on;
        // otherwise the ring is changed by dragging it.
        f->Bind(f->AddEdit("innerRadius", QStringLiteral("Inner Radius     "), [m](double v) {
            // The inner radius may be 0 but must stay below the outer one. With an outer radius of
            // 20, typing 25 gives 2, which is taken, then 25, which is refused, so the mask keeps
            // 2.
            if (!m->UsesSoftEdge() || !(v >= 0.0 && v < m->Params().outerRadius))
                return false;
            m->Params().innerRadius = float(v);
            return true;
        }, QStringLiteral("   Pixels")), [m] { return Whole(m->Params().innerRadius); });
        f->Bind(f->AddEdit("outerRadius", QStringLiteral("Outer Radius    "), [m](double v) {
            // With an inner radius of 10, typing 30 is refused at 3 and accepted at 30.
            if (!m->UsesSoftEdge() || !(v > m->Params().innerRadius))
                return false;
            m->Params().outerRadius = float(v);
            return true;
        }, QStringLiteral("   Pixels")), [m] { return Whole(m->Params().outerRadius); });
        f->AddCommon(true);
        f->Edit("innerRadius")->setFixedWidth(47);
        f->Edit("outerRadius")->setFixedWidth(47);
        f->TabOrder({f->Edit("innerRadius"), f->Edit("outerRadius"), f->Edit("edgeWidth"), f->Check("opaque"),
                     f->Check("useSoftEdge")});
        f->FixSize(243, 136);
        return f;
    }
    if (auto* m = dynamic_cast<TSpotMask*>(mask)) {
        auto* f = new OptionsForm(mask, QStringLiteral("Spot Mask Properties"));
        f->Bind(f->AddEdit("spotRadius", QStringLiteral("Spot Radius"), [m](double v) {
            if (!(v > 0.0))
                return false;
            // The decimals are kept in the mask although the field shows whole pixels: 2.7 is
            // stored as typed and appears as 3 at the next refill without focus.
            m->Params().spotRadius = float(v);
            return true;
        }, QStringLiteral("Pixels")), [m] { return Whole(m->Params().spotRadius); });
        f->Edit("spotRadius")->setMaximumWidth(40);
        f->AddCommon(true);
        auto* one = f->AddCheck("oneSided", QStringLiteral("One Sided Mask"), [m](bool on) { m->Params().oneSided = on; });
        // Refill does not cover this box, so its starting state is set here.
        one->setChecked(m->Params().oneSided);
        f->TabOrder({f->Edit("spotRadius"), f->Edit("edgeWidth"), f->Check("opaque"), f->Check("useSoftEdge"), one});
        f->FixSize(237, 128);
        return f;
    }
    if (auto* m = dynamic_cast<TLatticeMask*>(mask)) {
        auto* f = new OptionsForm(mask, QStringLiteral("Lattice Mask Properties"));
        f->Bind(f->AddEdit("numLatticeVectorsU", QStringLiteral("Number of lattice vectors"), [m](double v) {
            if (!(v >= 1.0))
                return false; // at least one step: 0 would make the lattice endless
            // Decimals are cut, not rounded: 2.9 gives 2 steps. Since v is at least 1, the result
            // is too.
            m->Params().multiplicityU = int(v);
            return true;
        }, QString(), "colorU", Qt::red, 9), [m] { return QString::number(m->Params().multiplicityU); });
        f->Bind(f->AddEdit("numLatticeVectorsV", QStringLiteral("Number of lattice vectors"), [m](double v) {
            if (!(v >= 1.0))
                return false;
            m->Params().multiplicityV = int(v);
            return true;
        }, QString(), "colorV", Qt::blue, 9), [m] { return QString::number(m->Params().multiplicityV); });
        f->Bind(f->AddEdit("spotRadius", QStringLiteral("Spot Radius"), [m](double v) {
            if (!(v > 0.0))
                return false;
            m->Params().spotRadius = float(v);
            return true;
        }, QStringLiteral("Pixels")), [m] { return Whole(m->Params().spotRadius); });
        f->AddCommon(true);
        f->Edit("numLatticeVectorsU")->setFixedWidth(47);
        f->Edit("numLatticeVectorsV")->setFixedWidth(47);
        f->Edit("edgeWidth")->setMaximumWidth(41);
        auto* rule = new QFrame(f);
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Sunken);
        f->fLayout->addRow(rule);
        auto* refine = new QPushButton(QStringLiteral("Refine Lattice"), f);
        refine->setObjectName(QStringLiteral("refine"));
        f->fLayout->addRow(refine);
        // The form is the context object, so the connection ends with it.
        QObject::connect(refine, &QPushButton::clicked, f, [m] { RefineLatticeMask(m); });
        f->TabOrder({f->Edit("numLatticeVectorsU"), f->Edit("numLatticeVectorsV"), f->Edit("edgeWidth"),
                     f->Edit("spotRadius"), f->Check("useSoftEdge"), f->Check("opaque")});
        f->FixSize(273, 200);
        return f;
    }
    if (auto* m = dynamic_cast<TLineMask*>(mask)) {
        auto* f = new OptionsForm(mask, QStringLiteral("Line Mask Properties"));
        f->Bind(f->AddEdit("numLatticeVectorsV", QStringLiteral("Number of lattice vectors"), [m](double v) {
            // The range test comes first, so SetMultiplicity is never called with a value below 1;
            // it can still refuse the number itself.
            return v >= 1.0 && m->SetMultiplicity(int(v));
        }, QString(), "colorU", Qt::red), [m] { return QString::number(m->Params().multiplicity); });
        f->Edit("numLatticeVectorsV")->setMinimumWidth(47);
        // A new window shows the sizes rounded; refills give them to 6 digits.
        f->Bind(f->AddEdit("lineDistance", QStringLiteral("Line Distance  "), [m](double v) {
            return m->SetLineDistance(v); // 0 would put every line on the centre
        }), [m] { return QString::number(m->LineDistance(), 'g', 6); }, [m] { return Whole(m->LineDistance()); });
        f->Bind(f->AddEdit("lineWidth", QStringLiteral("Line Width     "), [m](double v) {
            // Unlike a spot radius, a line width of 0 is accepted. A stored width of 2.5 shows as
            // 3 in a newly built window and as 2.5 after a later refill.
            if (!(v >= 0.0))
                return false;
            m->Params().lineWidth = float(v);
            return true;
        }, QStringLiteral("Pixels")), [m] { return QString::number(m->Params().lineWidth, 'g', 6); },
                [m] { return Whole(m->Params().lineWidth); });
        f->AddCommon(false);
        f->TabOrder({f->Edit("numLatticeVectorsV"), f->Edit("lineDistance"), f->Edit("lineWidth"), f->Check("opaque")});
        f->FixSize(255, 140);
        return f;
    }
    if (dynamic_cast<TWedgeMask*>(mask)) {
        auto* f = new OptionsForm(mask, QStringLiteral("Wedge Mask Properties"));
        f->AddCommon(false);
        f->FixSize(150, 40);
        return f;
    }
    return nullptr;
}

} // namespace mask_options

// Returns the window even while it is closed, because closing only hides it; null means none was
// built or it has been deleted.
QWidget* MaskOptionsWindow(const TMask* mask)
{
    auto& windows = mask_options::Windows();
    auto it = windows.find(mask);
    return it != windows.end() ? it->second.data() : nullptr;
}

// Returns null for a null mask or a kind without a form. Without a position, a new window opens at
// (200, 200) and an existing one stays where the user left it.
QWidget* ShowMaskOptionsWindow(TMask* mask, const QPoint* at)
{
    using namespace mask_options;
    if (!mask)
        return nullptr;
    auto& windows = Windows();
    QWidget* w = MaskOptionsWindow(mask);
    if (!w) {
        OptionsForm* form = BuildForm(mask);
        if (!form)
            return nullptr;
        form->Refill(true);
        windows[mask] = form;
        w = form;
        QPointer<QWidget> guard(form);
        // The handlers hold a guarded pointer, so an edit of the mask after the form is gone does
        // nothing.
        mask->SetEditedHandler([guard] {
            if (auto* f = static_cast<OptionsForm*>(guard.data()))
                f->Refill(false);
        });
        // The mask pointer is used only as a key here, as the mask is being destroyed. Deleting a
        // guard that is already null has no effect.
        mask->SetDestroyedHandler([mask, guard] {
            Windows().erase(mask);
            delete guard.data();
        });
        form->move(at ? *at : QPoint(200, 200));
    } else if (at) {
        w->move(*at);
    }
    w->show();
    w->raise();
    return w;
}

void RefineLatticeMask(TLatticeMask* mask)
{
    if (!mask)
        return;
    QString message;
    // A failure without a message stays silent.
    if (!mask->RefineLattice(&message) && !message.isEmpty())
        ShowAlert(message);
    // The form is filled whole whether or not the refinement succeeded, replacing even text in the
    // focused field. Without a window there is nothing to update.
    if (auto* form = dynamic_cast<mask_options::OptionsForm*>(MaskOptionsWindow(mask)))
        form->Refill(true);
}

// A null mask fails the cast as well and ends in ShowMaskOptionsWindow, which returns without a
// window.
void ShowMaskOptions(TMask* mask, const QPoint* at)
{
    auto* lattice = dynamic_cast<TLatticeMask*>(mask);
    if (!lattice) {
        ShowMaskOptionsWindow(mask, at);
        return;
    }
    const QPoint where = at ? *at : QPoint(200, 200);
    QMenu menu;
    QAction* edit = menu.addAction(QObject::tr("Edit..."));
    menu.addSeparator();
    QAction* refine = menu.addAction(QObject::tr("Refine Lattice"));
    QAction* chosen = RunPopupMenu(&menu, where);
    // The original position is passed on, not the menu's default, so an open window is not moved
    // when the caller gave none.
    if (chosen == edit)
        ShowMaskOptionsWindow(mask, at);
    else if (chosen == refine)
        RefineLatticeMask(lattice);
}
