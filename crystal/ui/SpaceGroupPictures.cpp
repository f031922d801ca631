// The chooser pictures, drawn from the symbol table: a ruled grid of 57 x 23
// cells from the system's origin, cell k holding the short symbol of the
// system's group first + k, screw digits lowered and rotoinversions overbarred.
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <array>

#include "crystal/model/CrystalDataRules.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/ui/SpaceGroupChoosers.h"

namespace {

// The chooser dialog gives its map the same 57 x 23 cells; change both together, or a press would
// pick a different group from the one printed under it.
constexpr int kChooserCellWidth = 57;
constexpr int kChooserCellHeight = 23;

// One printed piece of a symbol.
struct TSymbolPiece {
    QString text;
    // A lowered piece is drawn in the small font below the baseline; no piece is both lowered and
    // overbarred.
    bool lowered = false;
    bool overbar = false;
};

// "P 42/m n m" -> P 4 (2 lowered) / m n m; "-3" -> 3 overbarred.
std::vector<TSymbolPiece> SymbolPieces(const char* symbol)
{
    std::vector<TSymbolPiece> pieces;
    const QString s = QString::fromLatin1(symbol);
    // The blanks are not drawn, but they keep digits apart: "P 42 2 2" lowers the 2 of 42, while
    // "P 4 2 2" lowers nothing.
    for (const QString& token : s.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        int i = 0;
        while (i < token.size()) {
            const QChar ch = token[i];
            // The minus sign and the character after it become one piece, so in a token "-42m" the
            // 4 is overbarred and the 2 starts afresh at full size. A minus at the end of a token
            // is printed as it stands.
            if (ch == QLatin1Char('-') && i + 1 < token.size()) {
                pieces.push_back({QString(token[i + 1]), false, true});
                i += 2;
            } else if (ch.isDigit()) {
                pieces.push_back({QString(ch), false, false});
                ++i;
                // Only one digit after the first is lowered: "63/m" gives 6, a lowered 3, "/" and
                // "m".
                if (i < token.size() && token[i].isDigit()) {
                    pieces.push_back({QString(token[i]), true, false});
                    ++i;
                }
            } else {
                pieces.push_back({QString(ch), false, false});
                ++i;
            }
        }
    }
    return pieces;
}

void DrawSymbol(QPainter& p, const QRect& cell, const char* symbol)
{
    QFont normal(QStringLiteral("Sans Serif"));
    normal.setPixelSize(12);
    QFont small = normal;
    small.setPixelSize(9);
    const QFontMetrics fn(normal), fs(small);
    const std::vector<TSymbolPiece> pieces = SymbolPieces(symbol);
    // The width is summed first, with the fonts used for drawing, so that the whole symbol can be
    // centred.
    int width = 0;
    for (const TSymbolPiece& piece : pieces)
        width += piece.lowered ? fs.horizontalAdvance(piece.text) : fn.horizontalAdvance(piece.text);
    // A symbol 40 pixels wide starts (57 - 40) / 2 = 8 pixels in. One too wide for the cell starts
    // 1 pixel in and runs over the right edge.
    int x = cell.left() + std::max(1, (cell.width() - width) / 2);
    // Centres the text height between the cell's edges: an ascent of 11 and a descent of 3 put the
    // baseline (23 + 11 - 3) / 2 = 15 pixels below the top.
    const int baseline = cell.top() + (cell.height() + fn.ascent() - fn.descent()) / 2;
    for (const TSymbolPiece& piece : pieces) {
        p.setFont(piece.lowered ? small : normal);
        const QFontMetrics& fm = piece.lowered ? fs : fn;
        const int y = piece.lowered ? baseline + 3 : baseline;
        p.drawText(x, y, piece.text);
        const int advance = fm.horizontalAdvance(piece.text);
        if (piece.overbar)
            p.drawLine(x, baseline - fn.ascent() + 1, x + advance - 1, baseline - fn.ascent() + 1);
        x += advance;
    }
}

QPixmap DrawChooserPicture(int system)
{
    const TChooserGrid g = ChooserGridOfSystem(system);
    const TSpaceGroupRange range = SpaceGroupRangeOfSystem(system);
    QPixmap picture(g.pictureSize);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setPen(QPen(Qt::black, 1));
    const int right = g.originX + g.columns * kChooserCellWidth;
    const int bottom = g.originY + g.rows * kChooserCellHeight;
    // Both loops include the last index, since 5 columns need 6 lines to close the grid.
    for (int c = 0; c <= g.columns; ++c)
        p.drawLine(g.originX + c * kChooserCellWidth, g.originY, g.originX + c * kChooserCellWidth, bottom);
    for (int r = 0; r <= g.rows; ++r)
        p.drawLine(g.originX, g.originY + r * kChooserCellHeight, right, g.originY + r * kChooserCellHeight);
    for (int k = 0; k < range.count; ++k) {
        // Cells fill row by row, the reverse of CellAtPoint: with 5 columns, k = 7 lies in column
        // 2, row 1. Cells from range.count on stay blank.
        const QRect cell(g.originX + (k % g.columns) * kChooserCellWidth, g.originY + (k / g.columns) * kChooserCellHeight,
                         kChooserCellWidth, kChooserCellHeight);
        // Group numbers start at 1 and the table at index 0.
        DrawSymbol(p, cell, SpaceGroupSymbols[range.first + k - 1]);
    }
    return picture;
}

} // namespace

TChooserGrid ChooserGridOfSystem(int system)
{
    // Each picture must be larger than its grid: the first ends at x = 6 + 5 * 57 = 291 and y = 6
    // + 3 * 23 = 75, inside 296 x 78.
    static const TChooserGrid grids[6] = {{6, 6, 5, 3, QSize(296, 78)},   {6, 6, 10, 6, QSize(582, 149)},
                                          {6, 6, 10, 7, QSize(583, 170)}, {6, 6, 5, 5, QSize(297, 124)},
                                          {6, 6, 5, 6, QSize(295, 147)},  {4, 6, 8, 5, QSize(467, 125)}};
    return grids[std::clamp(system, 0, 5)];
}

QPixmap SpaceGroupChooserPicture(int system)
{
    static std::array<QPixmap, 6> pictures;
    const int s = std::clamp(system, 0, 5);
    // A null pixmap marks a picture not yet drawn. Qt needs its application object before a pixmap
    // can be made, so the first call has to come after that.
    if (pictures[s].isNull())
        pictures[s] = DrawChooserPicture(s);
    return pictures[s];
}
