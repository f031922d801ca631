#pragma once
// The CIF tokenizer and the readers of item runs and loops. Tokens: -1 end of
// text, 1 value, 101 item name, 102 global_, 103 data_, 105 frame end, 106
// category frame, 107 item frame, 108 include_, 110 loop_. Reserved words are
// prefixes in any case. With a dictionary, item names are spelt as the
// dictionary spells them (by name or alias).
#include "cif/CifArray.h"
#include "cif/FileIo.h"

#include <string>
#include <vector>

class CifDataBlock;
class CifCategory;
class CifItemValue;

enum CifToken : int {
    kCifTokenEnd = -1,
    kCifTokenNone = 0,
    kCifTokenValue = 1,
    kCifTokenItemName = 101,
    kCifTokenGlobal = 102,
    kCifTokenData = 103,
    kCifTokenFrameEnd = 105,
    kCifTokenCategoryFrame = 106,
    kCifTokenItemFrame = 107,
    kCifTokenInclude = 108,
    kCifTokenLoop = 110,
};

class CifFileIo : public FileIo {
public:
    // Included files nest at most this deep.
    static constexpr int kMaxIncludeDepth = 8;

    int NextToken(CifDataBlock* block, const CifDataBlock* dictionary);
    bool StartsWithWord(std::string_view lowerWord) const;
    void ReportError(CifDataBlock* block, std::string_view text);
    // An error that loses or shifts values (a loop whose values do not fill its rows,
    // an unterminated quote or text field, an item without a value): reported as
    // ReportError does at `line`, and the first one is kept for readers that refuse
    // damaged text.
    void ReportDamage(CifDataBlock* block, int line, std::string_view text);
    // Steps back to the start of the last token, so that it is read again.
    void StepBack() { Restore(fTokenStart); }

    void ParseItems(const CifDataBlock* dictionary, CifDataBlock* block, CifCategory& category);
    void ParseLoop(const CifDataBlock* dictionary, CifDataBlock* block, CifCategory& category);
    int NoteCategory(std::string_view itemName, CifDataBlock* block);

    bool inFrame = false;
    std::int64_t frameStart = 0;
    int tokenCode = kCifTokenNone;
    int qualifier = 0;
    std::string tokenText;
    // Where the characters of a value token stand in Text() (they are copied
    // there into tokenText), or npos.
    std::size_t tokenOffset = std::string::npos;
    std::string writtenName;
    // The last grammar message, as the block holds it.
    std::string lastGrammarError;
    // The first damage of the text (0: none) and its message without the file part.
    int damageLine = 0;
    std::string damageMessage;
    ReVarCifArray<CifString> categoriesSeen;
    // Canonical paths of the files that include this one, outermost first.
    std::vector<std::string> includeChain;

private:
    // The token from the character just read up to white space or the end; its start.
    std::size_t ReadWord();
    void SetValue(int type, CifItemValue& value) const;
    Mark fTokenStart{0, 1};
};
