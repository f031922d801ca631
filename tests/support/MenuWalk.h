#pragma once
// Walks the menu bar of a document window as a user reaches it: every
// visible item with the chain of menus above it, and whether the item and
// every menu of that chain are enabled.
#include <QAction>
#include <QMainWindow>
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
               "actionSpacing_Angle_Calculator", "actionAngles_Between_Reflections", "actionSearch_For_angle"},
              "simulation: the simulation display window's");
}

// The comparison, refinement, symmetry and reconstruction items: their
// layers are not built.
inline void ExemptUnbuiltAnalysisItems(std::vector<TMenuExemption>& out)
{
    ExemptAll(out,
              {"actionLoad_Experimental_Image", "actionLoad_Sigma_Image", "actionExperimental_Image_Front_Image",
               "actionCompare_2Images", "actionCompare_Image_Simulation", "actionCompare_XW_Amplitude_Simulation",
               "actionCompare_XW_Phase_Simulation"},
              "comparison layer not built");
    ExemptAll(out, {"actionRefine_Parameters", "actionRefine_Structure"}, "refinement not built");
    ExemptAll(out, {"actionSymmetry_Transform_Calculator"}, "symmetry not built");
    ExemptAll(out, {"actionMax_Entropy_Deconvolution"}, "exit-wave reconstruction not built");
    ExemptAll(out, {"actionReconstruct_Potential_From_Exit_Wave"},
              "the potential of a complex exit wave in real space only");
    ExemptAll(out, {"actionAberration_Correction", "actionAnalyze_Aberrations"},
              "aberrations of a complex exit wave in real space only");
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

// A walked item shows no alert, except the focus commands, whose failures
// are the user's answer: the series dialog, accepted as it opens, names no
// files, and a small transform gives no ring profile.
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
    if (action == QLatin1String("actionFindFocusFromImageSeries"))
        return alerts[0].startsWith(QLatin1String("Unable to open the Image File"));
    return action == QLatin1String("actionFindFocusFromImage") &&
           alerts[0].startsWith(QLatin1String("We had an error in 'FindAverageNoiseSpectrum'"));
}

} // namespace testsupport
