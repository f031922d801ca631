// The crystal written as a small CIF file that the CIF import reads back.
#include "crystal/model/CifExport.h"

#include "crystal/model/SpaceGroups.h"
#include "crystal/model/TCrystal.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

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
    // A block name holds no white space: blanks of the crystal's name become "_".
    QByteArray block = QByteArray(name).trimmed();
    for (char& ch : block)
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')
            ch = '_';
    if (block.isEmpty())
        block = "crystal";
    const double degrees = 180.0 / M_PI;
    const int group = std::clamp<int>(spaceGroup, 1, kSpaceGroupCount);
    QByteArray out;
    auto line = [&out](const QString& text) { out += text.toLatin1(); };
    line(QString::asprintf("data_%s\n\n", block.constData()));
    line(QString::asprintf("_entry.id\t%s\n\n\n", block.constData()));
    line(QString::asprintf("_cell.entry_id\t%s\n", block.constData()));
    line(QString::asprintf("_cell_length_a\t%.4f\n", a));
    line(QString::asprintf("_cell_length_b\t%.4f\n", b));
    line(QString::asprintf("_cell_length_c\t%.4f\n", c));
    line(QString::asprintf("_cell_angle_alpha\t%.2f\n", alpha * degrees));
    line(QString::asprintf("_cell_angle_beta\t%.2f\n", beta * degrees));
    line(QString::asprintf("_cell_angle_gamma\t%.2f\n", gamma * degrees));
    line(QString::asprintf("_cell_volume\t%.2f\n", volume));
    line(QStringLiteral("\n\n"));
    line(QString::asprintf("_symmetry.entry_id\t%s\n", block.constData()));
    line(QString::asprintf("_symmetry_space_group_name_H-M\t'%s'\n", SpaceGroupSymbols[group - 1]));
    line(QString::asprintf("_symmetry_Int_Tables_number\t%d\n\n", group));
    line(QStringLiteral("loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n"));
    const int operators = std::clamp(operatorCount, 0, kMaxSymmetryOperators);
    for (int k = 0; k < operators; ++k) {
        const QByteArray text(operatorTexts[k], int(qstrnlen(operatorTexts[k], kOperatorTextSize)));
        line(QString::asprintf("%d  '%s'\n", k + 1, text.constData()));
    }
    line(QStringLiteral("\n\nloop_\n_atom_site_auth_seq_id\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                        "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
                        "_atom_site_thermal_displace_type\n_atom_site_occupancy\n"));
    const double eightPiSquared = 8.0 * M_PI * M_PI;
    for (int i = 0; i < basisAtomCount; ++i) {
        const TAtom& atom = basisAtoms[i];
        line(QString::asprintf("%d  %s  %f  %f  %f  %f  Uiso  %.2f\n", i + 1, atom.element ? atom.element : "X",
                               atom.x, atom.y, atom.z, atom.b / eightPiSquared, atom.occupancy));
    }
    line(QStringLiteral("\n\n"));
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
