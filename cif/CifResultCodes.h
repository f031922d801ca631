#pragma once
// Result codes and value states of the CIF library.
enum CifResult : int {
    kCifFailed = 0,
    kCifOk = 1,
    kCifValuePresent = 0,
    kCifUnknown = 1,         // "?"
    kCifInapplicable = 2,    // "."
    kCifInParentElsewhere = 1001,
    kCifBadMode = 10001,
    kCifNoPermission = 10002,
    kCifMissingFile = 10003,
    kCifTypeMismatch = 10004,
    kCifNotInEnumeration = 10005,
    kCifOutOfRange = 10006,
    kCifNotInParent = 10007,
    kCifBadConstruct = 10020,
    kCifNoValue = 10051,
    kCifNoItem = 10052,
    kCifNoCategory = 10053,
    kCifNoBlock = 10054,
    kCifStructuredValue = 10057,
};

// Value types of an item.
enum CifValueType : int { kCifText = 1, kCifInteger = 2, kCifReal = 3 };
