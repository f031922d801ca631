// The crystal written as a core CIF file that the CIF import and other readers read back.
#include "crystal/model/CifExport.h"

#include "crystal/model/SpaceGroupSettings.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/model/TCrystal.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

QString CifExportPath(const QString& chosen)
{
    const QFileInfo info(chosen);
    const QString suffix = info.suffix();
    if (suffix.compare(QLatin1String("cif"), Qt::CaseInsensitive) == 0)
        return chosen;
    if (suffix.isEmpty())
        return chosen + QStringLiteral(".cif");
    return chosen.left(chosen.size() - suffix.size()) + QStringLiteral("cif");
}

QByteArray TCrystal::FormatCIF() const
{
    // A core CIF: the cell, the group by name, number and Hall symbol where the
    // operators are a tabulated setting, the operators themselves, and the sites
    // by label, type symbol, fractional coordinates, occupancy and U_iso.
    // A block name holds no white space: blanks of the crystal's name become "_".
    QByteArray block = QByteArray(name).trimmed();
    for (char& ch : block)
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')
            ch = '_';
    if (block.isEmpty())
        block = "crystal";
    const double degrees = 180.0 / M_PI;
    QByteArray out;
    auto line = [&out](const QString& text) { out += text.toLatin1(); };
    line(QString::asprintf("data_%s\n\n", block.constData()));
    line(QString::asprintf("_cell_length_a %.4f\n", a));
    line(QString::asprintf("_cell_length_b %.4f\n", b));
    line(QString::asprintf("_cell_length_c %.4f\n", c));
    line(QString::asprintf("_cell_angle_alpha %.4f\n", alpha * degrees));
    line(QString::asprintf("_cell_angle_beta %.4f\n", beta * degrees));
    line(QString::asprintf("_cell_angle_gamma %.4f\n", gamma * degrees));
    line(QString::asprintf("_cell_volume %.4f\n\n", volume));

    const int operators = std::clamp(operatorCount, 1, kMaxSymmetryOperators);
    auto ops = std::make_unique<TSpaceGroupOperators>();
    ops->count = 0;
    for (int k = 0; k < operators; ++k)
        if (ParseSymmetryOperator(operatorTexts[k], ops->ops[ops->count]))
            ++ops->count;
    TSpaceGroupSetting setting;
    const bool named = ops->count == operators && FindSpaceGroupSettingOfOperators(*ops, setting);
    if (named) {
        line(QString::asprintf("_symmetry_space_group_name_H-M '%s'\n", setting.name.c_str()));
        line(QString::asprintf("_symmetry_space_group_name_Hall '%s'\n", setting.hall.c_str()));
        line(QString::asprintf("_symmetry_Int_Tables_number %d\n\n", setting.number));
    } else if (spaceGroup > 1 && spaceGroup <= kSpaceGroupCount) {
        // Operators of no tabulated setting: the number only, the operators decide.
        line(QString::asprintf("_symmetry_Int_Tables_number %d\n\n", int(spaceGroup)));
    }
    line(QStringLiteral("loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n"));
    for (int k = 0; k < operators; ++k) {
        const QByteArray text(operatorTexts[k], int(qstrnlen(operatorTexts[k], kOperatorTextSize)));
        line(QString::asprintf("%d '%s'\n", k + 1, text.isEmpty() ? "x,y,z" : text.constData()));
    }
    line(QStringLiteral("\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                        "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n"
                        "_atom_site_U_iso_or_equiv\n_atom_site_adp_type\n"));
    const double eightPiSquared = 8.0 * M_PI * M_PI;
    // Labels are the element and a running number per element: unique in the block.
    std::map<std::string, int> perElement;
    for (int i = 0; i < basisAtomCount; ++i) {
        const TAtom& atom = basisAtoms[i];
        const std::string symbol = atom.element && *atom.element ? atom.element : "X";
        const int n = ++perElement[symbol];
        line(QString::asprintf("%s%d %s %.8f %.8f %.8f %.6f %.8f Uiso\n", symbol.c_str(), n, symbol.c_str(), atom.x,
                               atom.y, atom.z, atom.occupancy, atom.b / eightPiSquared));
    }
    line(QStringLiteral("\n"));
    return out;
}

bool TCrystal::WriteCIF(QString& path, QString& error) const
{
    path = CifExportPath(path);
    const QFileInfo info(path);
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner)) {
        error = QStringLiteral("You do not have the permission to modify existing file ") + path;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Error opening the file ") + info.fileName();
        return false;
    }
    const QByteArray text = FormatCIF();
    if (file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("Error writing the file ") + info.fileName();
        return false;
    }
    return true;
}
