#pragma once
// Walks the menu bar of a document window as a user reaches it: every
// visible item with the chain of menus above it, and whether the item and
// every menu of that chain are enabled.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QToolButton>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <vector>

namespace testsupport {

struct TMenuItem {
    QString action;        // object name
    QStringList menus;     // object names, outermost first
    bool reachable = false; // the item and all its menus are enabled
    // The first disabled name on the path (a menu or the item itself).
    QString blockedAt;
};

inline void CollectMenuItems(QMenu* menu, QStringList path, bool enabled, QString blocked,
                             std::vector<TMenuItem>& out)
{
    path << menu->objectName();
    if (enabled && !menu->isEnabled()) {
        enabled = false;
        blocked = menu->objectName();
    }
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        if (QMenu* sub = a->menu()) {
            CollectMenuItems(sub, path, enabled, blocked, out);
            continue;
        }
        if (a->objectName().isEmpty())
            continue; // window-list and recent-file entries
        TMenuItem item;
        item.action = a->objectName();
        item.menus = path;
        item.reachable = enabled && a->isEnabled();
        item.blockedAt = !enabled ? blocked : (a->isEnabled() ? QString() : a->objectName());
        out.push_back(item);
    }
}

inline std::vector<TMenuItem> MenuItems(QMainWindow* window)
{
    std::vector<TMenuItem> out;
    for (QAction* top : window->menuBar()->actions())
        if (QMenu* m = top->menu())
            CollectMenuItems(m, {}, true, QString(), out);
    return out;
}

// Opens the menus of the path as a user does (each refreshes itself), then
// answers whether the item is still reachable.
inline bool OpenMenusOf(QMainWindow* window, const TMenuItem& item)
{
    for (const QString& name : item.menus) {
        QMenu* m = window->findChild<QMenu*>(name);
        if (!m)
            return false;
        QMetaObject::invokeMethod(m, "aboutToShow");
        if (!m->isEnabled())
            return false;
    }
    QAction* a = window->findChild<QAction*>(item.action);
    return a && a->isEnabled();
}

// Whether the item is reachable after its menus were opened as a user
// opens them; false for an item in no menu.
inline bool ItemReachable(QMainWindow* window, const char* action)
{
    for (const TMenuItem& item : MenuItems(window))
        if (item.action == QLatin1String(action))
            return OpenMenusOf(window, item);
    return false;
}

// Opens the item's menus, and triggers it when it is reachable then.
inline bool TriggerReachableItem(QMainWindow* window, const char* action)
{
    if (!ItemReachable(window, action))
        return false;
    window->findChild<QAction*>(QLatin1String(action))->trigger();
    return true;
}

// Every item as a user finds it: the menus above it opened, outermost first
// (each refreshes itself), just before the item is looked at. This is what
// OpenMenusOf, and so TriggerWalkedItem, sees before it clicks: a walk over
// these states clicks exactly what it checked.
inline std::vector<TMenuItem> MenuItemsAsOpened(QMainWindow* window)
{
    std::vector<TMenuItem> items = MenuItems(window);
    for (TMenuItem& item : items) {
        item.reachable = true;
        item.blockedAt.clear();
        for (const QString& name : item.menus) {
            QMenu* m = window->findChild<QMenu*>(name);
            if (m)
                QMetaObject::invokeMethod(m, "aboutToShow");
            if (!m || !m->isEnabled()) {
                item.reachable = false;
                item.blockedAt = name;
                break;
            }
        }
        QAction* a = window->findChild<QAction*>(item.action);
        if (item.reachable && !(a && a->isEnabled())) {
            item.reachable = false;
            item.blockedAt = item.action;
        }
    }
    return items;
}

// A name that may be disabled, with the rule or the missing layer that
// disables it.
struct TMenuExemption {
    const char* name;
    const char* reason;
};

// The items a user can reach.
inline std::vector<TMenuItem> ReachableItems(const std::vector<TMenuItem>& items)
{
    std::vector<TMenuItem> out;
    for (const TMenuItem& i : items)
        if (i.reachable)
            out.push_back(i);
    return out;
}

// Names that share one reason.
inline void ExemptAll(std::vector<TMenuExemption>& out, std::initializer_list<const char*> names, const char* reason)
{
    for (const char* n : names)
        out.push_back({n, reason});
}

// The simulation display window's own items (Options, Commands, Parameters,
// Calculate, Tables), off in every other window.
inline void ExemptDisplayWindowItems(std::vector<TMenuExemption>& out)
{
    ExemptAll(out,
              {"actionLive_Microscope_Control", "actionAutomatic_Erase", "actionAtom_Overlay", "actionMontage",
               "actionMagnification", "actionDiffraction_Patterns", "actionSlice_Method", "actionScattering_Factors",
               "actionEdit_Scattering_Factors", "actionConvertToMonoclinic", "actionUnitcell_Is_Entire_Specimen",
               "actionModify_Specimen_Bounds", "actionErase_Display", "actionDraw_Atomic_Model", "actionDraw_CTF",
               "actionDraw_Pendellossung_Plots", "actionDefine_Phasegratings",
               "actionStack_Phasegratings", "actionSlice_Unit_Cell", "actionExport_CIF_File", "actionShow_Main_Parameters",
               "actionShow_Atom_Basis", "actionShow_Symmetry_Operators", "actionShow_Atom_Coordinates",
               "actionCalculate_Magnetic_Vector_Potential",
               "actionEditCrystalStructure", "actionEditSpecimen", "actionEditMicroscope", "actionFull_Calculation",
               "actionCalculate_Projected_Potentials", "actionCalculate_ExitWavefunctions", "actionCalculate_Images",
               "actionCalculate_Imageplane_Wavefunctions", "actionCalculate_Incoherent_Images",
               "actionCalculate_Frozen_Phonon_Images", "actionCalculate_WPO_Images",
               "actionCalculate_Tomography_Series", "actionCalculate_Ring_Pattern", "actionCalculate_SAD_Pattern",
               "actionCalculate_Integrated_Diffraction_Pattern", "actionCalculate_Kinematical_CBED_PAttern",
               "actionCalculate_CBED_Pattern", "actionCalculate_STEM_Images", "actionReciprocal_Space_Info",
               "actionSpacing_Angle_Calculator", "actionAngles_Between_Reflections", "actionSearch_For_angle",
               "actionSymmetry_Transform_Calculator"},
              "simulation: the simulation display window's");
}

// Analysis items off in a walked window: the comparisons with a simulation
// and Refine Structure need an experimental image and a simulation window
// (Refine Parameters a simulation window: walks without one exempt it
// themselves). The exit-wave items are off by their rules wherever the front
// window holds no complex exit wave.
inline void ExemptUnbuiltAnalysisItems(std::vector<TMenuExemption>& out)
{
    ExemptAll(out,
              {"actionCompare_Image_Simulation", "actionCompare_XW_Amplitude_Simulation",
               "actionCompare_XW_Phase_Simulation", "actionRefine_Structure"},
              "needs an experimental image and a simulation window");
    ExemptAll(out, {"actionReconstruct_Potential_From_Exit_Wave"},
              "the potential of a complex exit wave in real space only");
    ExemptAll(out, {"actionAberration_Correction", "actionAnalyze_Aberrations"},
              "aberrations of a complex exit wave in real space only");
    ExemptAll(out, {"actionAnalyze_Wave_Propagation_at_Peaks"},
              "propagation at peaks of a complex exit wave in real space only");
}

struct TExemptionCheck {
    // Unreachable items whose blocking name is not exempt: disabled without a
    // reason given.
    QStringList unexplained;
    // Exemptions that block nothing (the name is enabled, missing, or hidden
    // behind another disabled menu): their reason no longer holds.
    QStringList stale;
};

// An unreachable item is explained only by the exemption of the name that
// blocks it: the item itself, or the first disabled menu above it. So an
// exempt menu explains its items only while the menu itself is disabled, and
// a disabled item in an enabled menu needs its own exemption.
inline TExemptionCheck CheckExemptions(const std::vector<TMenuItem>& items,
                                       const std::vector<TMenuExemption>& exemptions)
{
    QSet<QString> exempt, used;
    for (const TMenuExemption& e : exemptions)
        exempt.insert(QString::fromLatin1(e.name));
    TExemptionCheck check;
    for (const TMenuItem& i : items) {
        if (i.reachable)
            continue;
        if (exempt.contains(i.blockedAt))
            used.insert(i.blockedAt);
        else
            check.unexplained << i.action + QStringLiteral(" (blocked at ") + i.blockedAt + QLatin1Char(')');
    }
    for (const TMenuExemption& e : exemptions)
        if (!used.contains(QString::fromLatin1(e.name)))
            check.stale << QString::fromLatin1(e.name) + QStringLiteral(": ") + QString::fromLatin1(e.reason);
    check.stale.removeDuplicates();
    return check;
}

// A walked item shows no alert, except the focus and series-alignment
// commands, whose failures are the user's answer: the series dialog, accepted
// as it opens, names no files, and a small transform gives no ring profile.
inline bool AlertsExpectedOfWalk(const QString& action, const QStringList& alerts)
{
    if (alerts.isEmpty())
        return true;
    if (alerts.size() != 1)
        return false;
    // The walk answers the peak file chooser with an image file.
    if (action == QLatin1String("actionLoad_Peaks"))
        return alerts[0].startsWith(QLatin1String("Error Reading the file"))
               || alerts[0].startsWith(QLatin1String("Unable to open file"));
    // The walk accepts the series dialog with no files named.
    if (action == QLatin1String("actionAlign_Image_Series"))
        return alerts[0].startsWith(QLatin1String("Canceled. Could not open file"));
    if (action == QLatin1String("actionFindFocusFromImageSeries"))
        return alerts[0].startsWith(QLatin1String("Unable to open the Image File"));
    return action == QLatin1String("actionFindFocusFromImage") &&
           alerts[0].startsWith(QLatin1String("We had an error in 'FindAverageNoiseSpectrum'"));
}

// What a user would find wrong on a dialog as it is laid out: a label or
// button narrower than its text (clipped), a field narrower than the value it
// holds, a dialog smaller than its layout needs, and a window title that says
// nothing ("Dialog" or none; an alert's box and the number dialog, whose
// heading and prompt are its labels, keep their empty titles). The
// dialog is shown for the check and hidden again. File and print dialogs
// belong to the platform and are passed over.
inline QStringList DialogTextProblems(QWidget* d)
{
    QStringList problems;
    if (!d || qobject_cast<QFileDialog*>(d) || qobject_cast<QPrintDialog*>(d))
        return problems;
    const bool isDialog = qobject_cast<QDialog*>(d) != nullptr;
    const bool wasVisible = d->isVisible();
    const QPointer<QWidget> alive(d);
    d->show(); // a hidden dialog's children keep their unlaid-out geometry
    QCoreApplication::processEvents();
    if (!alive)
        return problems; // closed and deleted by the events just processed
    const bool untitled = qobject_cast<QMessageBox*>(d) != nullptr || d->objectName() == QLatin1String("TGetNumberDialog");
    const QString title = d->windowTitle().trimmed();
    if (isDialog && !untitled && (title.isEmpty() || title == QLatin1String("Dialog")))
        problems << QStringLiteral("title \"%1\"").arg(title);
    if (QLayout* layout = d->layout()) {
        const QSize need = layout->minimumSize();
        if (d->width() < need.width() || d->height() < need.height())
            problems << QStringLiteral("%1x%2 smaller than its layout's %3x%4")
                            .arg(d->width()).arg(d->height()).arg(need.width()).arg(need.height());
    }
    for (QWidget* w : d->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        int need = 0;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap()) {
            text = l->text();
            need = w->minimumSizeHint().width();
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            // A push button's hint holds the style's margins and a minimum
            // width: its text is whole when the text itself fits.
            text = b->text();
            need = b->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + 4;
        } else if (auto* t = qobject_cast<QToolButton*>(w);
                   t && t->toolButtonStyle() == Qt::ToolButtonIconOnly && !t->icon().isNull()) {
            continue; // an icon-only tool button shows no text to clip
        } else if (auto* t = qobject_cast<QToolButton*>(w)) {
            // Small square tool buttons ("+", "-") carry no style margins.
            text = t->text();
            need = t->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + 4;
        } else if (auto* c = qobject_cast<QAbstractButton*>(w)) {
            text = c->text(); // check boxes and radio buttons: indicator and text
            need = w->minimumSizeHint().width();
        }
        if (!text.trimmed().isEmpty() && w->width() < need)
            problems << QStringLiteral("clipped \"%1\"").arg(text);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            if (e->width() < e->fontMetrics().horizontalAdvance(e->text()) + 8)
                problems << QStringLiteral("field %1 too narrow for \"%2\"").arg(e->objectName(), e->text());
    }
    if (!wasVisible)
        d->hide();
    QStringList named;
    for (const QString& p : problems)
        named << QStringLiteral("[%1] %2").arg(title.isEmpty() ? d->metaObject()->className() : title, p);
    return named;
}

// The top-level windows other than dialogs shown now that were not in
// `before`: their texts checked as a dialog's are (dialogs are checked when
// they run).
inline QSet<QWidget*> TopLevelsShown()
{
    QSet<QWidget*> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            shown.insert(top);
    return shown;
}

inline QStringList NewWindowTextProblems(const QSet<QWidget*>& before)
{
    // Guarded: each check processes events, which may delete a window the
    // list still names (a closed window's deferred delete).
    QList<QPointer<QWidget>> fresh;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !before.contains(top) && !qobject_cast<QDialog*>(top) && !qobject_cast<QMenu*>(top))
            fresh << top;
    QStringList problems;
    for (const QPointer<QWidget>& top : fresh)
        if (top && top->isVisible())
            problems << DialogTextProblems(top);
    return problems;
}

} // namespace testsupport
