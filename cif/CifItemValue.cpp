/*
 * Keeps one CIF value as text, integer and real side by side, with a state that says whether it is
 * present, unknown, inapplicable or mismatched. A token's text is stored first and the numbers are
 * derived from it, while setting an integer writes the text from the number. A structured value
 * owns a list of further values instead: state and type changes pass down to its elements, and the
 * scalar setters refuse it. Changing the type converts from the form that the old type made
 * authoritative.
 */
#include "cif/CifItemValue.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

CifItemValue::CifItemValue(std::int32_t n) : fType(kCifInteger), fInteger(n), fReal(n), fState(kCifValuePresent)
{
    fText.AppendInteger(n);
}

CifItemValue::CifItemValue(int type, std::uint32_t structure, bool caseSensitive)
    : fFlags(caseSensitive ? kAllFlags : (kAllFlags & ~kCaseFlag)), fType(type), fStructure(structure)
{
    fState = (type >= kCifText && type <= kCifReal) ? kCifUnknown : kCifTypeMismatch;
    // The list exists from the start, though empty; its presence, not the structure number, is
    // what the other methods test.
    if (structure >= 2)
        fList = std::make_unique<std::vector<CifItemValue>>();
}

CifItemValue::CifItemValue(const char* text, bool caseSensitive)
    : fFlags(caseSensitive ? kAllFlags : (kAllFlags & ~kCaseFlag)), fText(text)
{
    if (fText.IsEmpty())
        fState = kCifUnknown;
    else if (fText.Str() == ".")
        fState = kCifInapplicable;
    else
        fState = kCifValuePresent;
}

CifItemValue& CifItemValue::operator=(const CifItemValue& other)
{
    if (this == &other)
        return *this;
    // Only the kAllFlags bits are copied; other bits of the target stay as they were.
    fFlags = (fFlags & ~kAllFlags) | (other.fFlags & kAllFlags);
    fType = other.fType;
    fStructure = other.fStructure;
    fState = other.fState;
    fText = other.fText;
    fInteger = other.fInteger;
    fReal = other.fReal;
    fList.reset();
    // The list is copied in depth, so the two values share no elements.
    if (other.fList)
        fList = std::make_unique<std::vector<CifItemValue>>(*other.fList);
    else if (fState == kCifValuePresent && (fType < kCifText || fType > kCifReal))
        fState = kCifTypeMismatch;
    return *this;
}

void CifItemValue::Reset()
{
    fList.reset();
    fFlags = kAllFlags;
    fType = kCifText;
    fStructure = 1;
    fState = kCifUnknown;
    fInteger = 0;
    fReal = 0;
    fText.Clear();
}

int CifItemValue::SetFromToken(int type, int qualifier, const char* text, std::size_t length)
{
    if (fList)
        return kCifStructuredValue;
    fText.Clear();
    fType = type;
    fInteger = 0;
    fReal = 0;
    // Qualifier 2 gives ".", 0 with a text gives a present value, and anything else gives unknown.
    // An empty text with qualifier 0 still counts as present.
    if (qualifier == 2) {
        fState = kCifInapplicable;
    } else if (qualifier == 0 && text) {
        fText = CifString(text, length);
        RebuildFromText();
        fState = (type >= kCifText && type <= kCifReal) ? kCifValuePresent : kCifTypeMismatch;
    } else {
        fState = kCifUnknown;
    }
    return fState;
}

int CifItemValue::SetFromToken(int type, int qualifier, const char* text)
{
    return SetFromToken(type, qualifier, text, text ? std::strlen(text) : 0);
}

// The integer part of a value when it fits 32 bits, else 0: the text keeps what
// the file wrote, and a converted value outside the range would be undefined.
static std::int32_t CifIntegerPart(double x)
{
    if (!std::isfinite(x))
        return 0;
    const double t = std::trunc(x);
    // The range is tested before the cast: -3.7 gives -3, while 2147483648 gives 0.
    return t >= -2147483648.0 && t <= 2147483647.0 ? static_cast<std::int32_t>(t) : 0;
}

void CifItemValue::RebuildFromText()
{
    if (fType == kCifInteger) {
        // strtod reads any length of digits; atoi is undefined past 32 bits.
        const double x = std::strtod(fText.c_str(), nullptr);
        fInteger = CifIntegerPart(x);
        // "3000000000" keeps 3000000000 as its real form with integer 0; "2.5" has a fraction, so
        // both forms become 2.
        fReal = std::isfinite(x) && std::trunc(x) == x ? x : fInteger;
    } else if (fType == kCifReal) {
        fReal = std::atof(fText.c_str());
        fInteger = CifIntegerPart(fReal);
    }
}

int CifItemValue::SetInteger(std::int32_t n)
{
    if (fList)
        return kCifStructuredValue;
    if (fType != kCifInteger)
        return kCifTypeMismatch;
    fInteger = n;
    fReal = n;
    fState = kCifValuePresent;
    fText.Clear();
    fText.AppendInteger(n);
    return fState;
}

// With equal types this is a full assignment. Otherwise the value keeps its own type, structure
// and case rule, takes over just the text, and is marked as mismatched.
int CifItemValue::AssignIfSameType(const CifItemValue& other)
{
    if (other.fType == fType) {
        *this = other;
        return fState;
    }
    fList.reset();
    if (fStructure >= 2)
        fList = std::make_unique<std::vector<CifItemValue>>();
    fFlags = (fFlags & kCaseFlag) | (kAllFlags & ~kCaseFlag);
    fInteger = 0;
    fReal = 0;
    fText = other.fText;
    fState = kCifTypeMismatch;
    return fState;
}

void CifItemValue::SetState(int state)
{
    if (fList) {
        for (CifItemValue& v : *fList)
            v.SetState(state);
        return;
    }
    // Flags cleared earlier come back with every state change. A type outside the known range
    // overrides the requested state.
    fFlags |= kAllFlags;
    fState = state;
    if (fType < kCifText || fType > kCifReal) {
        fState = kCifTypeMismatch;
        return;
    }
    // Marking a value present derives its numbers from the text again, so they cannot lag behind
    // it.
    if (state == kCifValuePresent)
        RebuildFromText();
}

void CifItemValue::ChangeType(int type)
{
    if (type != kCifInteger && type != kCifReal)
        type = kCifText;
    if (fList) {
        for (CifItemValue& v : *fList)
            v.ChangeType(type);
        fType = type;
        return;
    }
    // An unknown or inapplicable value has nothing to convert, so only the type changes.
    if (fState == kCifUnknown || fState == kCifInapplicable || type == fType) {
        fType = type;
        return;
    }
    if (fType == kCifText) {
        const double x = fText.IsEmpty() ? 0.0 : std::atof(fText.c_str());
        fReal = x;
        fInteger = CifIntegerPart(x);
        // Text "2.7" becomes integer 2 with real form 2; the text itself stays "2.7".
        if (type == kCifInteger)
            fReal = fInteger;
    } else if (type == kCifText) {
        // The typed text of a number: "%d" or "%lf".
        fText.Clear();
        if (fType == kCifInteger)
            fText.AppendInteger(fInteger);
        else
            fText.AppendReal(fReal);
    } else if (type == kCifInteger) {
        fInteger = CifIntegerPart(fReal);
        fReal = fInteger;
    } else {
        fReal = fInteger;
    }
    // Set last, because the branches above still read the old type.
    fType = type;
}

// The index k applies to the outermost list only; deeper lists give their first element, and a
// plain value ignores k. For {a, {b, c}}, k = 1 yields b. An index past the end, or an empty list,
// gives kCifNoValue and a null text.
int CifItemValue::GetText(int k, const CifString** text) const
{
    const CifItemValue* v = this;
    bool first = true;
    while (v->fList) {
        const int index = first ? k : 0;
        if (index < 0 || std::size_t(index) >= v->fList->size()) {
            if (text)
                *text = nullptr;
            return kCifNoValue;
        }
        v = &(*v->fList)[std::size_t(index)];
        first = false;
    }
    if (text)
        *text = &v->fText;
    return v->fState;
}

double CifItemValue::Number() const
{
    // An integer's real form holds it whole, even where it passes 32 bits.
    if (fState == kCifValuePresent && fType == kCifInteger)
        return fReal;
    if (fState == kCifValuePresent && fType == kCifReal)
        return fReal;
    return std::atof(fText.c_str());
}

int CifItemValue::AppendElement(const CifItemValue& v)
{
    if (!fList)
        return kCifStructuredValue;
    fList->push_back(v);
    return kCifOk;
}

bool CifItemValue::SameAs(const CifItemValue& other) const
{
    if (fState != other.fState)
        return false;
    // Two values in the same state other than present are equal whatever their texts hold.
    if (fState != kCifValuePresent)
        return true;
    if (fType == kCifInteger && other.fType == kCifInteger)
        return fInteger == other.fInteger;
    if (fType == kCifReal && other.fType == kCifReal)
        return fReal == other.fReal;
    // Mixed types compare as text, so integer "2" and real "2.0" differ.
    return CaseSensitive() ? fText == other.fText : fText.EqualsNoCase(other.fText.View());
}
