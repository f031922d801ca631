/*
 * Lists the reflections that a plane group ties to a given (h, k), each with a code for how its
 * phase is related or for being forbidden. Relations reads the symbol and chooses a family
 * function, which fills a TRelationList; Copy then hands the list to the caller's arrays. Settings
 * with the axes exchanged reuse the same families by asking for (k, h) and exchanging the indices
 * of the answer. No state is kept between calls.
 */
#include "analysis/symmetry/SymmetryRelations.h"

#include <cstring>

namespace symmetry_relations {

struct TRelationList {
    int h[kMaxRelatedReflections];
    int k[kMaxRelatedReflections];
    int code[kMaxRelatedReflections];
    int n = 0;
    void Add(int hh, int kk, int c)
    {
        // Entries beyond the capacity are dropped without notice, so kMaxRelatedReflections must
        // cover the longest list, the twelve of a general p6mm reflection.
        if (n < kMaxRelatedReflections) {
            h[n] = hh;
            k[n] = kk;
            code[n] = c;
            ++n;
        }
    }
};

bool Odd(int n) { return n % 2 != 0; }
// The whole four-character symbol.
bool Is(const char* symbol, const char* name) { return std::strncmp(symbol, name, 4) == 0; }
// The first characters of name only.
bool Prefix(const char* symbol, const char* name) { return std::strncmp(symbol, name, std::strlen(name)) == 0; }

void P1(TRelationList& r, int h, int k)
{
    r.Add(h, k, kRelationEqual);
    r.Add(-h, -k, kRelationFriedel);
}

void P2(TRelationList& r, int h, int k)
{
    r.Add(h, k, kRelationCentric);
    r.Add(-h, -k, kRelationCentric);
}

void Pm(TRelationList& r, int h, int k, bool centred)
{
    // With k = 0 the mirror mate (-h, 0) is also the Friedel mate. The phase then equals its own
    // negative, so both entries are centric.
    if (k == 0) {
        r.Add(h, k, kRelationCentric);
        r.Add(-h, -k, kRelationCentric);
    } else {
        r.Add(h, k, kRelationEqual);
        r.Add(-h, -k, kRelationFriedel);
        // With h = 0 the mirror takes the reflection to itself, and adding the mates would list
        // the same pair twice.
        if (h != 0) {
            r.Add(-h, k, kRelationEqual);
            r.Add(h, -k, kRelationFriedel);
        }
    }
    // All members differ only in signs, so they share the parity of h + k and one test settles the
    // whole list.
    if (centred && Odd(h + k))
        for (int i = 0; i < r.n; ++i)
            r.code[i] = kRelationAbsent;
}

void Pg(TRelationList& r, int h, int k)
{
    if (k == 0) {
        r.Add(h, k, kRelationEqual);
        // The glide relates (h, k) to (h, -k), so on this row it leads back to the same reflection
        // and gives no new mate. Where h is odd it demands F = -F, and the loop below marks the
        // pair absent.
        r.Add(-h, -k, kRelationFriedel);
    } else if (h == 0) {
        r.Add(h, k, kRelationCentric);
        r.Add(-h, -k, kRelationCentric);
    } else {
        r.Add(h, k, kRelationEqual);
        r.Add(-h, -k, kRelationFriedel);
        // The sign of the glide mate follows the parity of h: (3, 2) is tied to (3, -2) with a
        // change of sign, (4, 2) to (4, -2) without.
        r.Add(h, -k, Odd(h) ? kRelationGlide : kRelationEqual);
        r.Add(-h, k, Odd(h) ? kRelationFriedelGlide : kRelationFriedel);
    }
    for (int i = 0; i < r.n; ++i)
        if (r.k[i] == 0 && Odd(r.h[i]))
            r.code[i] = kRelationAbsent;
}

// The rectangular centric families: p2mm (c = 3), p2mg (1000 for h odd) and
// p2gg (1000 for h + k odd) on the mirror mates.
enum class TRectangular { P2mm, P2mg, P2gg };

void Rectangular(TRelationList& r, int h, int k, TRectangular kind, bool centred)
{
    r.Add(h, k, kRelationCentric);
    r.Add(-h, -k, kRelationCentric);
    // On an axis the mirror mates coincide with the pair already added.
    if (h != 0 && k != 0) {
        int c = kRelationCentric;
        if (kind == TRectangular::P2mg && Odd(h))
            c = kRelationCentricGlide;
        // For p2gg, (2, 1) has the odd sum 3, so (2, -1) and (-2, 1) carry the glide code, while
        // (3, 1) gives plain centric mates.
        if (kind == TRectangular::P2gg && Odd(h + k))
            c = kRelationCentricGlide;
        r.Add(h, -k, c);
        r.Add(-h, k, c);
    }
    for (int i = 0; i < r.n; ++i) {
        // The axis conditions differ by kind: (3, 0) is absent in both p2mg and p2gg, but (0, 3)
        // only in p2gg.
        const bool hAxisOdd = r.k[i] == 0 && Odd(r.h[i]);
        const bool kAxisOdd = r.h[i] == 0 && Odd(r.k[i]);
        if ((kind == TRectangular::P2mg && hAxisOdd) || (kind == TRectangular::P2gg && (hAxisOdd || kAxisOdd))
            || (centred && Odd(r.h[i] + r.k[i])))
            r.code[i] = kRelationAbsent;
    }
}

// Of eight candidates, those with no later duplicate, in order.
void AddUnique(TRelationList& r, const int (&hh)[8], const int (&kk)[8], const int (&cc)[8])
{
    // Keeping the last copy means that the list need not begin with (h, k). For (3, 0) in P4mm the
    // survivors are (-3, 0), (3, 0), (0, 3) and (0, -3), in that order.
    for (int i = 0; i < 8; ++i) {
        bool later = false;
        for (int j = i + 1; j < 8 && !later; ++j)
            later = hh[j] == hh[i] && kk[j] == kk[i];
        if (!later)
            r.Add(hh[i], kk[i], cc[i]);
    }
}

void P4(TRelationList& r, int h, int k)
{
    r.Add(h, k, kRelationCentric);
    r.Add(-k, h, kRelationCentric);
    r.Add(-h, -k, kRelationCentric);
    r.Add(k, -h, kRelationCentric);
}

void P4mm(TRelationList& r, int h, int k)
{
    const int hh[8] = {h, -h, -h, h, k, -k, -k, k};
    const int kk[8] = {k, -k, k, -k, h, -h, h, -h};
    const int c = kRelationCentric;
    const int cc[8] = {c, c, c, c, c, c, c, c};
    AddUnique(r, hh, kk, cc);
}

void P4gm(TRelationList& r, int h, int k)
{
    const int hh[8] = {h, k, -k, -h, -h, -k, k, h};
    const int kk[8] = {k, h, h, k, -k, -h, -h, -k};
    const int c = kRelationCentric, g = Odd(h + k) ? kRelationCentricGlide : kRelationCentric;
    // Rotations and mirror mates alternate, so every second code carries the glide sign. Which
    // copy of a duplicate survives does not matter: on the diagonals h + k is even and both codes
    // agree, and on the axes the odd reflections become absent below.
    const int cc[8] = {c, g, c, g, c, g, c, g};
    AddUnique(r, hh, kk, cc);
    // The glide lines forbid h0 with h odd and 0k with k odd.
    for (int i = 0; i < r.n; ++i)
        if ((r.k[i] == 0 && Odd(r.h[i])) || (r.h[i] == 0 && Odd(r.k[i])))
            r.code[i] = kRelationAbsent;
}

void P6(TRelationList& r, int h, int k)
{
    const int c = kRelationCentric;
    r.Add(h, k, c);
    // A third of a turn takes (h, k) to (k, -h - k): (1, 2) goes to (2, -3) and then to (-3, 1).
    // The last three entries are the negatives of the first three.
    r.Add(k, -h - k, c);
    r.Add(-h - k, h, c);
    r.Add(-h, -k, c);
    r.Add(-k, h + k, c);
    r.Add(h + k, -h, c);
}

void Hexagonal(TRelationList& r, int h, int k, const char* symbol)
{
    const bool p3 = Is(symbol, "p3  "), p3m1 = Is(symbol, "p3m1"), p31m = Is(symbol, "p31m");
    const bool sixMirror = !p3 && !p3m1 && !p31m; // p6mm and p3mt
    const int c = sixMirror ? kRelationCentric : kRelationEqual;
    const int cMate = sixMirror ? kRelationCentric : kRelationFriedel;
    r.Add(h, k, c);
    r.Add(k, -h - k, c);
    r.Add(-h - k, h, c);
    r.Add(-h, -k, cMate);
    r.Add(-k, h + k, cMate);
    r.Add(h + k, -h, cMate);
    if (p3)
        return;
    // These flags tell whether the reflection lies on a special line, where a mirror would only
    // repeat members of the six. They are taken over all six because the line may show in a
    // rotated member: (1, -2) has the member (1, 1).
    bool diagonal = false, zero = false;
    for (int i = 0; i < 6; ++i) {
        diagonal = diagonal || r.h[i] == r.k[i];
        zero = zero || r.h[i] == 0 || r.k[i] == 0;
    }
    if (p3m1) {
        // Here the mirror takes each member to one from the Friedel half, as (1, 1) to (2, -1),
        // which makes the phases centric. When an index is zero, (1, 0) goes to itself and the
        // codes stay.
        if (diagonal) {
            for (int i = 0; i < 6; ++i)
                r.code[i] = kRelationCentric;
        } else if (!zero) {
            // The bound is the fixed 6 and not r.n, because Add lengthens the list during the
            // loop.
            for (int i = 0; i < 6; ++i)
                r.Add(r.h[i] + r.k[i], -r.k[i], r.code[i]);
        }
    } else if (p31m) {
        // The mirror of p31m exchanges the indices, so the special lines trade roles: (1, 0) goes
        // to (0, 1) in the Friedel half, while (1, 1) goes to itself.
        if (zero) {
            for (int i = 0; i < 6; ++i)
                r.code[i] = kRelationCentric;
        } else if (!diagonal) {
            for (int i = 0; i < 6; ++i)
                r.Add(r.k[i], r.h[i], r.code[i]);
        }
    } else if (!diagonal && !zero) {
        for (int i = 0; i < 6; ++i)
            r.Add(r.h[i] + r.k[i], -r.k[i], kRelationCentric);
    }
}

void Relations(TRelationList& r, int h, int k, const char* symbol);

void Swapped(TRelationList& r, int h, int k, void (*family)(TRelationList&, int, int))
{
    TRelationList s;
    // For p1g1 and (2, 3), Pg is asked for (3, 2) and returns (3, -2) with the glide code, which
    // is stored as (-2, 3). The parity that counts is thus that of k.
    family(s, k, h);
    for (int i = 0; i < s.n; ++i)
        r.Add(s.k[i], s.h[i], s.code[i]);
}

void Relations(TRelationList& r, int h, int k, const char* symbol)
{
    static const char kNone[] = "p1  ";
    if (!symbol)
        symbol = kNone;
    // The origin is its own Friedel mate, so it is listed once. The families can rely on at least
    // one index being nonzero.
    if (h == 0 && k == 0) {
        r.Add(0, 0, kRelationEqual);
        return;
    }
    if (Is(symbol, "p11g"))
        return Pg(r, h, k);
    if (Is(symbol, "p1g1") || Prefix(symbol, "pg"))
        return Swapped(r, h, k, Pg);
    if (Is(symbol, "c11m"))
        return Swapped(r, h, k, [](TRelationList& l, int a, int b) { Pm(l, a, b, true); });
    if (Is(symbol, "p11m"))
        return Swapped(r, h, k, [](TRelationList& l, int a, int b) { Pm(l, a, b, false); });
    // The symbols p11g, p1g1 and p11m also begin with p1, so they have to be tested before this
    // prefix.
    if (Prefix(symbol, "p1"))
        return P1(r, h, k);
    if (Is(symbol, "p2mg"))
        return Rectangular(r, h, k, TRectangular::P2mg, false);
    if (Is(symbol, "p2gm"))
        return Swapped(r, h, k, [](TRelationList& l, int a, int b) { Rectangular(l, a, b, TRectangular::P2mg, false); });
    // Taking p6mm here keeps it from the p6 prefix below, which would give only the six rotations
    // and no mirror mates.
    if (Prefix(symbol, "p3") || Is(symbol, "p6mm"))
        return Hexagonal(r, h, k, symbol);
    if (Prefix(symbol, "p6"))
        return P6(r, h, k);
    if (symbol[0] != '\0' && symbol[1] == 'm')
        return Pm(r, h, k, false);
    if (Is(symbol, "c1m1"))
        return Pm(r, h, k, true);
    if (Is(symbol, "p2gg"))
        return Rectangular(r, h, k, TRectangular::P2gg, false);
    // The trailing blanks are part of the comparison: a bare p2 matches nothing and ends in the P1
    // fallback.
    if (Is(symbol, "p2  ") || Is(symbol, "c2  "))
        return P2(r, h, k);
    if (Is(symbol, "p2mm") || Is(symbol, "c2mm"))
        return Rectangular(r, h, k, TRectangular::P2mm, Is(symbol, "c2mm"));
    if (Is(symbol, "f2  ")) {
        r.Add(h, k, kRelationEqual);
        r.Add(-h, -k, kRelationEqual);
        return;
    }
    if (Is(symbol, "f2mm")) {
        r.Add(h, k, kRelationEqual);
        r.Add(-h, -k, kRelationEqual);
        r.Add(-h, k, kRelationEqual);
        r.Add(h, -k, kRelationEqual);
        return;
    }
    if (Is(symbol, "p4mg") || Is(symbol, "p4gm"))
        return P4gm(r, h, k);
    if (Is(symbol, "p4mm") || Is(symbol, "c4mm"))
        return P4mm(r, h, k);
    if (Is(symbol, "p4  "))
        return P4(r, h, k);
    P1(r, h, k);
}

void Copy(const TRelationList& r, int* hOut, int* kOut, int* codes, int* count)
{
    for (int i = 0; i < r.n; ++i) {
        hOut[i] = r.h[i];
        kOut[i] = r.k[i];
        codes[i] = r.code[i];
    }
    *count = r.n;
}

} // namespace symmetry_relations

using namespace symmetry_relations;

// The three arrays need room for kMaxRelatedReflections entries, since Copy does not check. Absent
// reflections are included in the count, so callers must look at the codes.
void GetSymmetryRelatedReflections(int* hOut, int* kOut, int* codes, int h, int k, int* count, const char* symbol)
{
    TRelationList r;
    Relations(r, h, k, symbol);
    Copy(r, hOut, kOut, codes, count);
}

// The exchange is made around the whole choice by symbol. For a symbol that Relations already
// swaps the two exchanges cancel, so p1g1 gives here what p11g gives in the plain function.
void GetSwappedSymmetryRelatedReflections(int* hOut, int* kOut, int* codes, int h, int k, int* count,
                                          const char* symbol)
{
    TRelationList s;
    Relations(s, k, h, symbol);
    TRelationList r;
    for (int i = 0; i < s.n; ++i)
        r.Add(s.k[i], s.h[i], s.code[i]);
    Copy(r, hOut, kOut, codes, count);
}
