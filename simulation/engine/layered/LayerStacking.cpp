/*
 * Builds and edits the list of layer numbers that makes up a stack. Deposit and Insert check their
 * input, let CopiesThatFit turn an amount into whole copies within the room left, and touch the
 * sequence only once everything has passed, so a refused edit leaves it as it was. Repeat does not
 * check the depth itself; RepeatFits answers that and has to be asked beforehand. Layer lookups go
 * through NamesLayer first, because a sequence may hold numbers that no longer name a layer.
 */
#include "simulation/engine/layered/LayerStacking.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

namespace layer_stacking {

QString StackingText(const std::vector<int>& sequence)
{
    QStringList parts;
    for (int entry : sequence)
        parts << QString::number(entry);
    return parts.join(QLatin1Char(','));
}

QString StackingPreview(const std::vector<int>& sequence)
{
    constexpr std::size_t kShown = 15;
    QString text;
    for (std::size_t i = 0; i < sequence.size() && i < kShown; ++i) {
        text += QString::number(sequence[i]);
        if (i + 1 < sequence.size())
            text += QLatin1Char(',');
    }
    return text;
}

QString StackingLabel(const QString& text)
{
    constexpr qsizetype kShown = 15;
    return text.size() >= kShown ? text.left(kShown) + QStringLiteral("...") : text;
}

bool NamesLayer(const TLayerList& list, int entry)
{
    return entry >= 1 && entry <= int(list.layers.size());
}

float StackThickness(const TLayerList& list, const std::vector<int>& sequence)
{
    float total = 0.0f;
    for (int entry : sequence)
        if (NamesLayer(list, entry))
            total += list.layers[std::size_t(entry - 1)].thickness;
    return total;
}

std::vector<int> ParseStacking(const QString& text, const TLayerList& list)
{
    std::vector<int> out;
    const QByteArray bytes = text.toLatin1();
    // With three layers, "1, 2x,,9" gives 1 and 2: the tail of "2x" is ignored, the empty piece
    // does not convert and 9 names no layer.
    for (const QByteArray& piece : bytes.split(',')) {
        // Like the C conversion: the leading number of the piece counts.
        const QByteArray t = piece.trimmed();
        int end = 0;
        if (end < t.size() && (t[end] == '+' || t[end] == '-'))
            ++end;
        while (end < t.size() && t[end] >= '0' && t[end] <= '9')
            ++end;
        bool ok = false;
        // A number too large for int fails the conversion and is dropped as well.
        const int value = t.left(end).toInt(&ok);
        if (ok && NamesLayer(list, value))
            out.push_back(value);
    }
    return out;
}

QString StackTooDeepMessage()
{
    return QStringLiteral("A stack of more than %1 slices cannot be computed").arg(kMaxStackEntries);
}

bool CopiesThatFit(float layerThickness, float amount, int room, int& copies, QString& error)
{
    copies = 0;
    // Written as a negation so that a NaN thickness is refused too.
    if (!(layerThickness > 0.0f)) {
        error = QStringLiteral("A layer of %1 A cannot be stacked: give it a positive thickness first")
                    .arg(double(layerThickness), 0, 'f', 2);
        return false;
    }
    // Refuse what cannot fit before summing: a float sum of a thin layer
    // stops growing long before it reaches a large amount.
    const double estimate = std::floor(double(amount) / double(layerThickness));
    // The margin leaves borderline cases to the exact count below: a room of 100 lets estimates up
    // to 103 through. An infinite or NaN estimate fails the comparison and is refused.
    if (!(estimate <= double(room) * 1.01 + 2.0)) {
        error = StackTooDeepMessage();
        return false;
    }
    // Summed in single precision, as the stack thickness is. Below 2^23 terms
    // every addition grows the sum, so this ends close to the estimate.
    float sum = 0.0f;
    int additions = 0;
    // Runs one addition past the amount, which is taken off again: layers of 2 A in 5 A sum to 2,
    // 4, 6, so three additions mean 2 copies. An exact fill counts, as 4 A also gives 2.
    while (sum <= amount) {
        sum += layerThickness;
        ++additions;
    }
    copies = additions - 1;
    if (copies > room) {
        copies = 0;
        error = StackTooDeepMessage();
        return false;
    }
    // An amount thinner than one layer succeeds with 0 copies, and the callers then insert
    // nothing.
    return true;
}

bool Deposit(std::vector<int>& sequence, const TLayerList& list, int layer, float amount, QString& error)
{
    if (!NamesLayer(list, layer)) {
        error = QStringLiteral("Invalid entry. Valid number is 1-%1").arg(list.layers.size());
        return false;
    }
    if (!(amount > 0.0f)) {
        error = QString::asprintf("Invalid entry. Valid thickness is %.2f ->", double(StackThickness(list, sequence)));
        return false;
    }
    int copies = 0;
    // Capping the size first keeps the room from going negative for a sequence already over the
    // limit.
    const int room = kMaxStackEntries - int(std::min<std::size_t>(sequence.size(), kMaxStackEntries));
    if (!CopiesThatFit(list.layers[std::size_t(layer - 1)].thickness, amount, room, copies, error))
        return false;
    sequence.insert(sequence.end(), std::size_t(copies), layer);
    return true;
}

bool Insert(std::vector<int>& sequence, const TLayerList& list, int layer, float depth, float amount,
            QString& error)
{
    const float total = StackThickness(list, sequence);
    if (!NamesLayer(list, layer)) {
        error = QStringLiteral("Invalid entry. Valid number is 1-%1").arg(list.layers.size());
        return false;
    }
    // An empty stack has a total of 0, so 0 is then the only depth accepted.
    if (depth < 0.0f || depth > total) {
        error = QString::asprintf("Invalid entry. Valid thickness is 0-%.2f", double(total));
        return false;
    }
    if (!(amount > 0.0f)) {
        error = QString::asprintf("Invalid entry. Valid thickness is %.2f ->", double(total));
        return false;
    }
    int copies = 0;
    const int room = kMaxStackEntries - int(std::min<std::size_t>(sequence.size(), kMaxStackEntries));
    if (!CopiesThatFit(list.layers[std::size_t(layer - 1)].thickness, amount, room, copies, error))
        return false;
    std::size_t position = 0;
    float sum = 0.0f;
    // Stops after the first entry whose lower face lies deeper than depth. With two 10 A layers,
    // depth 0 inserts below the first, while depth 10, exactly on the boundary, inserts below the
    // second.
    while (position < sequence.size() && !(sum > depth)) {
        if (NamesLayer(list, sequence[position]))
            sum += list.layers[std::size_t(sequence[position] - 1)].thickness;
        ++position;
    }
    sequence.insert(sequence.begin() + std::ptrdiff_t(position), std::size_t(copies), layer);
    return true;
}

void Repeat(std::vector<int>& sequence, int times)
{
    if (times <= 0)
        return;
    // The copy is needed because a vector cannot insert a range of its own elements. Repeating 1,2
    // twice gives 1,2,1,2,1,2.
    const std::vector<int> once = sequence;
    sequence.reserve(once.size() * std::size_t(times + 1));
    for (int i = 0; i < times; ++i)
        sequence.insert(sequence.end(), once.begin(), once.end());
}

bool RepeatFits(const std::vector<int>& sequence, int times)
{
    // Computed in double so that a large count cannot overflow: 100 entries allow 326 further
    // copies (32700) but not 327 (32800).
    return double(sequence.size()) * (double(std::max(times, 0)) + 1.0) <= double(kMaxStackEntries);
}

bool StackingChanged(const TLayerList& list, const std::vector<int>& before, float thicknessBefore,
                     const std::vector<int>& after)
{
    // The thickness catches a layer whose own thickness was edited under an unchanged sequence.
    // The comparison is exact, so thicknessBefore should come from StackThickness, which adds in
    // the same order and precision.
    return before != after || StackThickness(list, after) != thicknessBefore;
}

} // namespace layer_stacking
