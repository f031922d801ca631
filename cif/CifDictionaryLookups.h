#pragma once
// Hash look-ups over the DDL categories of a dictionary block, built once when the
// block is first asked (and dropped whenever its categories change). They give
// the same first-row answers as scanning the categories, without the scan.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <regex.h>

class CifDataBlock;

struct CifDictionaryLookups {
    explicit CifDictionaryLookups(const CifDataBlock& block);

    // Keys are lower-cased names and codes; values are row numbers.
    std::unordered_map<std::string, int> itemTypeRow;       // item_type.name
    std::unordered_map<std::string, int> typeListRow;       // item_type_list.code
    std::unordered_map<std::string, int> structureRow;      // item_structure.name
    std::unordered_map<std::string, int> structureListRow;  // item_structure_list.code
    std::unordered_map<std::string, int> defaultRow;        // item_default.name
    std::unordered_map<std::string, std::vector<int>> aliasRows;  // item_aliases.name
    std::unordered_map<std::string, std::vector<std::string>> parents;   // child -> parents, row order
    std::unordered_map<std::string, std::vector<std::string>> children;  // parent -> children
    std::unordered_map<std::string, std::string> mandatory;  // item.name -> mandatory_code
    // item_related rows by lower-cased item name, in row order; a "?" or "."
    // function code is kept empty.
    struct RelatedRow {
        std::string relatedName, functionCode;
    };
    std::unordered_map<std::string, std::vector<RelatedRow>> related;

    // item_enumeration and item_range rows by lower-cased item name.
    struct EnumerationRow {
        std::string name, value;   // value with blanks, tabs and newlines removed
        bool readable = true;      // false for a "?" or "." value: applies, matches nothing
    };
    struct RangeRow {
        std::string name;
        bool hasMinimum = false, hasMaximum = false;
        double minimum = 0, maximum = 0;
    };
    std::unordered_map<std::string, std::vector<EnumerationRow>> enumerations;
    std::unordered_map<std::string, std::vector<RangeRow>> ranges;
    bool hasEnumerations = false, hasRanges = false;

    // Constructs compiled once per row of item_type_list (null when they do not compile).
    struct Compiled {
        regex_t expression;
        bool ok = false;
        std::string error;
        ~Compiled()
        {
            if (ok)
                regfree(&expression);
        }
    };
    std::unordered_map<int, std::unique_ptr<Compiled>> compiled;
    // Ancestor lists by lower-cased item name.
    std::unordered_map<std::string, std::vector<std::string>> ancestors;  // item_related "associated_esd": name -> esd item
    bool hasItemLinked = false;
    bool hasItemLinkedColumns = false;
    bool hasItemCategory = false;

    // Category indexes and item columns (-1 when missing).
    int itemType = -1, itemTypeName = -1, itemTypeCode = -1;
    int typeList = -1, typeListCode = -1, typeListPrimitive = -1;
    int structure = -1, structureName = -1, structureOrganisation = -1, structureCode = -1;
    int structureList = -1, structureListCode = -1, structureListDimension = -1, structureListIndex = -1;
    int itemDefault = -1, itemDefaultName = -1, itemDefaultValue = -1;
    int aliases = -1, aliasesName = -1, aliasesAlias = -1, aliasesDictionary = -1, aliasesVersion = -1;
    int linked = -1, linkedChild = -1, linkedParent = -1;
};
