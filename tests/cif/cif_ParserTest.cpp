// Tokenizer, block parser and file reading on small texts and files.
#include "cif/CifFile.h"
#include "cif/CifFileIo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cif_parser_test {

// One token copied out of the reader. The qualifier is 0 for an ordinary value, 1 for a bare "?"
// and 2 for a bare ".".
struct Tok {
    int code;
    std::string text;
    int qualifier;
};

// Reads until the end token, which is left out of the result. Errors met on the way go into
// messages, which may be null when a test does not look at them.
std::vector<Tok> Tokens(const std::string& text, CifDataBlock* messages = nullptr)
{
    CifFileIo io;
    io.OpenText(text, "");
    std::vector<Tok> out;
    // Each call leaves its result in the reader's own members, so code, text and qualifier are
    // copied before the next call replaces them.
    while (io.NextToken(messages, nullptr) != kCifTokenEnd)
        out.push_back({io.tokenCode, io.tokenText, io.qualifier});
    return out;
}

// The category has to exist: FindCategory answers a negative number for an unknown name, and the
// cast would turn that into a huge index. The reference points into f and must not outlive it.
const CifCategory& Category(const CifFile& f, int block, const char* name)
{
    const CifDataBlock& b = f.blocks[std::uint32_t(block)];
    return b.categories[std::uint32_t(b.FindCategory(name))];
}

// Matches any part of a message, so callers can leave out the file and line prefix. Warnings are
// not searched.
bool HasError(const CifDataBlock& b, const std::string& part)
{
    for (const CifString& e : b.errors)
        if (e.Str().find(part) != std::string::npos)
            return true;
    return false;
}

// A failed ASSERT_TRUE leaves only this helper, not the calling test. The file is flushed and
// closed when f goes out of scope, so it is complete on return.
void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace cif_parser_test

using namespace cif_parser_test;

TEST(CifTokenizer, QuotesTextFieldsAndReservedWords)
{
    // A quote closes a value only before white space or the end of the text: in 'a'b' the middle
    // quote is followed by b and stays in the value, and doubled quotes are both kept. A closed
    // text field loses the newline before its final semicolon, while an unclosed one keeps it.
    // Reserved words match in any case and keep their spelling.
    struct Case {
        const char* text;
        int code;
        const char* value;
        int qualifier;
        unsigned errors = 0;
    } cases[] = {
        {"'it''s' ", kCifTokenValue, "it''s", 0},
        {"'ab'' ", kCifTokenValue, "ab'", 0},
        {"'a'b' ", kCifTokenValue, "a'b", 0},
        {"\"x y\" ", kCifTokenValue, "x y", 0},
        {"?", kCifTokenValue, "?", 1},
        {"'?'", kCifTokenValue, "?", 0},
        {".", kCifTokenValue, ".", 2},
        {";\nline1\nline2\n;\n", kCifTokenValue, "line1\nline2", 0},
        {";\n;\n", kCifTokenValue, "", 0},
        // Read to the end, and reported: a text field never closed swallows the rest.
        {";\nnever closed\n", kCifTokenValue, "never closed\n", 0, 1},
        {"LOOP_x", kCifTokenLoop, "LOOP_x", 0},
        {"DATA_x", kCifTokenData, "DATA_x", 0},
        {"Global_", kCifTokenGlobal, "Global_", 0},
        {"include_", kCifTokenInclude, "include_", 0},
        {"#comment\n'quoted' ", kCifTokenValue, "quoted", 0},
        {"_Cell.Length_a", kCifTokenItemName, "_Cell.Length_a", 0},
    };
    for (const Case& c : cases) {
        // A fresh block for each case, so the error count below belongs to that case alone.
        CifDataBlock messages;
        const std::vector<Tok> t = Tokens(c.text, &messages);
        ASSERT_EQ(t.size(), 1u) << c.text;
        EXPECT_EQ(t[0].code, c.code) << c.text;
        EXPECT_EQ(t[0].text, c.value) << c.text;
        EXPECT_EQ(t[0].qualifier, c.qualifier) << c.text;
        EXPECT_EQ(messages.errors.Count(), c.errors) << c.text;
    }
}

TEST(CifTokenizer, UnmatchedQuotesFramesAndLines)
{
    CifDataBlock b;
    // The open quote ends at the newline: the rest of its line is kept as the value, and the next
    // line is read as a token of its own.
    const std::vector<Tok> t = Tokens("'open value\nnext", &b);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "open value");
    EXPECT_EQ(t[1].text, "next");
    ASSERT_EQ(b.errors.Count(), 1u);
    // The block has no name and the text was opened with an empty path, so the parentheses are
    // empty and there is no File[...] part.
    EXPECT_EQ(b.errors[0].Str(), "ERROR: Datablock() \"Unmatched '\"");

    CifDataBlock frames;
    // The first save_ has no frame to close, which is the first error. save_cat opens a frame, and
    // save__a.b arrives while it is still open, which is the second. The last save_ closes
    // normally.
    const std::vector<Tok> f = Tokens("save_ save_cat save__a.b save_", &frames);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].code, kCifTokenFrameEnd);
    EXPECT_EQ(f[1].code, kCifTokenCategoryFrame);
    EXPECT_EQ(f[2].code, kCifTokenItemFrame);  // a frame opened inside another
    EXPECT_EQ(f[3].code, kCifTokenFrameEnd);
    ASSERT_EQ(frames.errors.Count(), 2u);
    EXPECT_NE(frames.errors[0].Str().find("Reserved word 'save' redundent"), std::string::npos);
    EXPECT_NE(frames.errors[1].Str().find("Reserved word 'save_' missing"), std::string::npos);

    CifFileIo io;
    io.OpenText("a\nb", "");
    io.NextToken(nullptr, nullptr);
    // The token "a" stops before the newline, so this call takes the newline itself and the line
    // goes from 1 to 2.
    io.NextChar();
    EXPECT_EQ(io.GetLine(), 2);
    // Without an origin the move is relative to the current position; stepping back over the
    // newline takes it off the count again.
    io.Seek(-1);
    EXPECT_EQ(io.GetLine(), 1);

    // Absolute and from-end moves, clamped to the text, count the line again.
    struct Move {
        std::int64_t from;   // position before the move
        std::int64_t offset;
        FileIo::SeekFrom origin;
        std::int64_t position;
        int line;
    };
    const Move moves[] = {
        {0, 4, FileIo::SeekFrom::Start, 4, 3},  {5, 2, FileIo::SeekFrom::Start, 2, 2},
        {5, -3, FileIo::SeekFrom::Start, 0, 1}, {0, 99, FileIo::SeekFrom::Start, 5, 3},
        {0, 0, FileIo::SeekFrom::End, 5, 3},    {0, -3, FileIo::SeekFrom::End, 2, 2},
        {5, -9, FileIo::SeekFrom::End, 0, 1},   {4, -4, FileIo::SeekFrom::Current, 0, 1},
    };
    for (const Move& m : moves) {
        CifFileIo text;
        text.OpenText("a\nb\nc", "");
        text.Seek(m.from);
        text.Seek(m.offset, m.origin);
        EXPECT_EQ(text.GetPosition(), m.position) << m.from << " " << m.offset;
        EXPECT_EQ(text.GetLine(), m.line) << m.from << " " << m.offset;
    }
}

TEST(CifParser, ItemsLoopsAndGrammarMessages)
{
    CifFile f;
    const int result = f.ReadText("data_t\n"
                                  "_cell.length_a 5.4\n_cell.length_b 6\n"
                                  "_cell.length_a 7\n_cell.angle_alpha 90\n"
                                  "loop_\n_atom_site.label\n_atom_site.x\n_atom_site.y\n"
                                  "a 1 2 b 3 4 c\n"
                                  "loop_\n_exptl.a\n_other.b\n1 2\n_refine.a\n_refine.b 1\n",
                                  "/d/x.cif", nullptr, 0);
    // Grammar errors are collected in the block and do not fail the read. The 1 means success, not
    // a number of blocks.
    EXPECT_EQ(result, 1);
    ASSERT_EQ(f.BlockCount(), 1u);
    const CifDataBlock& b = f.blocks[0];
    EXPECT_EQ(b.name.Str(), "t");
    const CifCategory& cell = Category(f, 0, "cell");
    ASSERT_GE(cell.FindItem("length_a"), 0);
    // The second _cell.length_a is reported and its 7 is not added, so the column still has one
    // value for the single row.
    EXPECT_EQ(cell.items[std::uint32_t(cell.FindItem("length_a"))].ValueCount(), 1u);
    EXPECT_TRUE(HasError(b, "Duplicate item names"));
    EXPECT_EQ(b.errors[0].Str(), "ERROR: File[/d/x.cif(line 4)] Datablock(t) \"Duplicate item names\"");
    EXPECT_TRUE(HasError(b, "File[/d/x.cif(line 15)] Datablock(t) \"Item value expected\"")) << f.ErrorReport();

    const CifCategory& sites = Category(f, 0, "atom_site");
    // Seven values over three names make the rows "a 1 2", "b 3 4" and "c", the last one filled up
    // with unknown values.
    EXPECT_EQ(sites.GetRowCount(), 3u);
    const CifString* text = nullptr;
    EXPECT_EQ(sites.items[0].GetValueString(2, &text), kCifValuePresent);
    EXPECT_EQ(text->Str(), "c");
    EXPECT_EQ(sites.items[1].GetValueState(2), kCifUnknown);
    EXPECT_EQ(sites.items[2].GetValueState(2), kCifUnknown);
    EXPECT_TRUE(HasError(b, "\"Number of item values does not match number of item names\""));
    EXPECT_TRUE(HasError(b, "Item name '_other.b' is not in the same category group 'exptl'"));
    // The values 1 and 2 are still dealt over both names of the loop, so the refused name uses up
    // the 2 and _exptl.a keeps one value.
    EXPECT_EQ(Category(f, 0, "exptl").items[0].ValueCount(), 1u);
    // Every category carries the block's name.
    EXPECT_GE(cell.FindItem("datablock_id"), 0);
}

TEST(CifParser, RepeatedCategoriesMergeWithUnknownCells)
{
    CifFile f;
    // The second loop adds rows below the first, and a column missing from either loop is unknown
    // there. The result is a = 1 3 ? ?, b = 2 4 5 7 and c = ? ? 6 8.
    f.ReadText("data_m\nloop_\n_c.a\n_c.b\n1 2 3 4\n_d.x 1\nloop_\n_c.b\n_c.c\n5 6 7 8\n", "", nullptr, 0);
    const CifDataBlock& b = f.blocks[0];
    EXPECT_TRUE(HasError(b, "Repeated category 'c' at item name '_c.b'"));
    const CifCategory& c = Category(f, 0, "c");
    EXPECT_EQ(c.GetRowCount(), 4u);
    const int a = c.FindItem("a"), bb = c.FindItem("b"), cc = c.FindItem("c");
    ASSERT_TRUE(a >= 0 && bb >= 0 && cc >= 0);
    EXPECT_EQ(c.items[std::uint32_t(a)].GetValueState(2), kCifUnknown);
    EXPECT_EQ(c.items[std::uint32_t(a)].GetValueState(3), kCifUnknown);
    EXPECT_EQ(c.items[std::uint32_t(cc)].GetValueState(0), kCifUnknown);
    const CifString* t = nullptr;
    c.items[std::uint32_t(bb)].GetValueString(3, &t);
    EXPECT_EQ(t->Str(), "7");
}

TEST(CifParser, CategoriesSortedWithArrivalIndexes)
{
    CifFile f;
    f.ReadText("data_s\n_cell.a 1\n_atom_site.b 2\n_audit.c 3\n", "", nullptr, 0);
    const CifDataBlock& b = f.blocks[0];
    ASSERT_EQ(b.categories.Count(), 3u);
    const char* names[] = {"atom_site", "audit", "cell"};
    // The index keeps the place in the text: cell came first and has 0, though sorting by name
    // puts it last.
    const int indexes[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.categories[std::uint32_t(i)].name.Str(), names[i]);
        EXPECT_EQ(b.categories[std::uint32_t(i)].index, indexes[i]);
    }
}

TEST(CifFileRead, BlocksOffsetsStopsAndAccessors)
{
    CifFile f;
    const std::string text = "data_one\n_a.x 1\ndata_two\n_a.x 2\n";
    EXPECT_EQ(f.ReadText(text, "", nullptr, 0), 1);
    ASSERT_EQ(f.BlockCount(), 2u);
    EXPECT_EQ(f.blocks[0].textOffset, 0);
    // The offset points at the data_ word that opens the block, counted from the start of the
    // text.
    EXPECT_EQ(f.blocks[1].textOffset, std::int64_t(text.find("data_two")));
    EXPECT_EQ(f.FindBlock("TWO"), 1);
    EXPECT_EQ(f.GetItemKind(-1, 0, 0), kCifNoBlock);
    // The count itself is the first index out of range. Each level has its own code for a bad
    // index, so a caller can tell which of the three was wrong.
    EXPECT_EQ(f.GetItemKind(0, int(f.blocks[0].categories.Count()), 0), kCifNoCategory);
    EXPECT_EQ(f.GetItemKind(0, 0, 99), kCifNoItem);
    EXPECT_EQ(f.GetItemKind(0, 0, 0), kCifText);
    EXPECT_EQ(f.GetItemName(0, 0, 99), nullptr);

    // The same block name again is reported against the older block.
    EXPECT_EQ(f.ReadText("data_ONE\n_a.x 3\n", "/d/y.cif", nullptr, 0), 1);
    // Reading appends to the blocks already held, so the new one is at index 2. The message is
    // kept in the new block and names the older one's index and path, here empty.
    EXPECT_TRUE(HasError(f.blocks[2], "Repeated datablock name at index 0 in file ''"));

    CifFile stray;
    // A value before any data_ line fails the whole read, unlike a loop that breaks off in the
    // middle of a row, as in the next read.
    EXPECT_EQ(stray.ReadText("value_before_items\n", "", nullptr, 0), 0);
    CifFile loopEnd;
    EXPECT_EQ(loopEnd.ReadText("data_l\nloop_\n_a.x\n_a.y\n1 2 3", "", nullptr, 0), 1);

    CifFile missing;
    // The message goes to standard output, so the capture must begin before the read;
    // GetCapturedStdout ends it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(missing.ReadFile("/nonexistent/file.cif", nullptr, 0), kCifMissingFile);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "/nonexistent/file.cif can not be opened\n");
    EXPECT_EQ(missing.BlockCount(), 0u);
    EXPECT_THROW((void)missing.blocks[0], const char*);

    const std::string report = f.ErrorReport();
    EXPECT_NE(report.find("There are 0 errors in block one [0]"), std::string::npos);
    EXPECT_NE(report.find("There are 0 warnings in block two [1]"), std::string::npos);
}

TEST(CifFileRead, IncludeStaysInTheFolderWithoutCycles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("in/sub")));
    const QString in = dir.filePath(QStringLiteral("in"));
    WriteText(in + "/main.cif", "data_m\n_cell.a 1\ninclude_ part.cif\ninclude_ /etc/passwd\n"
                                 "include_ ../outside.cif\ninclude_ main.cif\ninclude_ sub/loop.cif\n_cell.b 2\n");
    WriteText(in + "/part.cif", "_atom_site.label Fe1\n");
    // This file really exists, so the missing category below shows a refusal and not merely a
    // failed open.
    WriteText(dir.filePath(QStringLiteral("outside.cif")), "_secret.x 1\n");
    // back.cif is looked up beside loop.cif, in sub, and includes loop.cif again: a cycle through
    // two files.
    WriteText(in + "/sub/loop.cif", "_exptl.x 1\ninclude_ back.cif\n");
    WriteText(in + "/sub/back.cif", "include_ loop.cif\n");

    CifFile f;
    EXPECT_EQ(f.ReadFile((in + "/main.cif").toLocal8Bit().constData(), nullptr, 0), 1);
    // The included files have no data_ line, so their items and error messages land in block m.
    ASSERT_EQ(f.BlockCount(), 1u);
    const CifDataBlock& b = f.blocks[0];
    EXPECT_GE(b.FindCategory("atom_site"), 0);      // included beside the file
    EXPECT_GE(b.FindCategory("exptl"), 0);
    EXPECT_LT(b.FindCategory("secret"), 0);         // never read from outside
    EXPECT_TRUE(HasError(b, "(line 4)] Datablock(m) \"include_ of '/etc/passwd' refused"));
    EXPECT_TRUE(HasError(b, "(line 5)] Datablock(m) \"include_ of '../outside.cif' refused"));
    EXPECT_TRUE(HasError(b, "include_ of 'main.cif' refused: a file cannot include itself"));
    EXPECT_TRUE(HasError(b, "include_ of 'loop.cif' refused: it is already being read"));
    const CifCategory& cell = b.categories[std::uint32_t(b.FindCategory("cell"))];
    EXPECT_GE(cell.FindItem("b"), 0);               // reading went on after the include_ lines
}
