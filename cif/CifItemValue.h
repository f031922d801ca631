#pragma once
// One value of one item: the token text as read, a typed copy of it (text,
// integer or real, by the item's type code) and a state (0 present, 1 "?",
// 2 ".", or the code of a failed check). A structured value holds a list of
// nested values. Flags: bit 0 compare case-sensitively; bits 1-3 the type
// pattern, enumeration/range and parent checks passed (the checks only clear them).
#include "cif/CifResultCodes.h"
#include "cif/CifString.h"

#include <cstdint>
#include <memory>
#include <vector>

class CifItemValue {
public:
    static constexpr std::uint32_t kAllFlags = 0xF;
    static constexpr std::uint32_t kCaseFlag = 1;

    CifItemValue() = default;
    explicit CifItemValue(std::int32_t n);
    CifItemValue(int type, std::uint32_t structure, bool caseSensitive);
    CifItemValue(const char* text, bool caseSensitive);
    CifItemValue(const CifItemValue& other) { *this = other; }
    CifItemValue(CifItemValue&&) noexcept = default;
    CifItemValue& operator=(const CifItemValue& other);
    CifItemValue& operator=(CifItemValue&&) noexcept = default;

    void Reset();
    // Qualifier 0 text, 1 unknown, 2 inapplicable; returns the new state or 10057.
    int SetFromToken(int type, int qualifier, const char* text, std::size_t length);
    int SetFromToken(int type, int qualifier, const char* text);
    int SetInteger(std::int32_t n);
    int AssignIfSameType(const CifItemValue& other);
    void SetState(int state);
    void ChangeType(int type);

    int GetState() const { return fState; }
    // The kept text and its state, descending a structured value (element k at the
    // first level, element 0 below); null and 10051 for a k outside the list.
    int GetText(int k, const CifString** text) const;

    int Type() const { return fType; }
    std::uint32_t Structure() const { return fStructure; }
    std::uint32_t Flags() const { return fFlags; }
    void SetFlags(std::uint32_t flags) { fFlags = flags; }
    void ClearFlag(std::uint32_t bit) { fFlags &= ~bit; }
    void SetCaseSensitive(bool on) { fFlags = on ? (fFlags | kCaseFlag) : (fFlags & ~kCaseFlag); }
    bool CaseSensitive() const { return fFlags & kCaseFlag; }
    const CifString& Text() const { return fText; }
    std::int32_t Integer() const { return fInteger; }
    double Real() const { return fReal; }
    // The number of a present integer or real value, else of its text (atof).
    double Number() const;
    bool IsStructured() const { return fStructure > 1 && fList; }
    std::vector<CifItemValue>* List() { return fList.get(); }
    const std::vector<CifItemValue>* List() const { return fList.get(); }
    // Appends a copy of v to a structured value's list (10057 on a single value).
    int AppendElement(const CifItemValue& v);
    // Same value for comparison, with the receiver's case rule for texts.
    bool SameAs(const CifItemValue& other) const;

private:
    void RebuildFromText();

    std::uint32_t fFlags = kAllFlags;
    int fType = kCifText;
    std::uint32_t fStructure = 1;
    std::int32_t fInteger = 0;
    double fReal = 0;
    int fState = kCifUnknown;
    CifString fText;
    std::unique_ptr<std::vector<CifItemValue>> fList;
};
