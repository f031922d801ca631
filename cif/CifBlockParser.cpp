// The block parser: a data block's runs of items, loops and save frames, handed
// category by category to the block's storing step; include_ reads another file
// of the including file's folder into the same block.
#include "cif/CifDataBlock.h"
#include "cif/CifFileIo.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The included file's canonical path, or an error naming why it is refused: only
// a relative path that stays inside the including file's folder, not deeper than
// the nesting limit, and not a file already on the include chain.
bool ResolveInclude(const CifFileIo& io, const std::string& written, std::string& canonical, std::string& error)
{
    if (written.empty()) {
        error = "include_ needs a file name";
        return false;
    }
    // Takes the name as written in the file. The root name test also refuses a drive-relative form
    // such as "C:x.cif" on Windows, which is_absolute alone would let through.
    const fs::path relative(written);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
        error = "include_ of '" + written + "' refused: only files beside the including file can be included";
        return false;
    }
    // The chain holds the files above the current one, so its size is the current depth: 0 in the
    // file first opened, 1 in a file it includes. At kMaxIncludeDepth no further level is opened,
    // which bounds the recursion of ReadInclude.
    if (int(io.includeChain.size()) >= CifFileIo::kMaxIncludeDepth) {
        error = "include_ of '" + written + "' refused: files are included at most " +
                std::to_string(CifFileIo::kMaxIncludeDepth) + " deep";
        return false;
    }
    // Both paths are made canonical before they are compared, so symbolic links and ".." steps are
    // already resolved. A link beside the including file that leads elsewhere is judged by where
    // it leads.
    std::error_code ec;
    const fs::path including = fs::weakly_canonical(fs::path(io.GetPath().Str()), ec);
    const fs::path folder = including.parent_path();
    const fs::path target = fs::weakly_canonical(folder / relative, ec);
    if (ec) {
        error = "include_ of '" + written + "' refused: the path cannot be resolved";
        return false;
    }
    // With the folder /d, "sub/x.cif" gives "sub/x.cif" and passes, while "sub/../../x.cif"
    // resolves to /x.cif, gives "../x.cif" and is refused. An empty result means that no relative
    // path exists between the two.
    const fs::path inside = target.lexically_relative(folder);
    if (inside.empty() || inside.begin()->string() == "..") {
        error = "include_ of '" + written + "' refused: it lies outside the including file's folder";
        return false;
    }
    canonical = target.string();
    // The chain lists the files above the including one but not that file itself, so including
    // itself needs a test of its own.
    if (canonical == including.string()) {
        error = "include_ of '" + written + "' refused: a file cannot include itself";
        return false;
    }
    for (const std::string& open : io.includeChain)
        if (open == canonical) {
            error = "include_ of '" + written + "' refused: it is already being read (an include cycle)";
            return false;
        }
    return true;
}

} // namespace

// Expects io to stand on the include_ token and leaves it on the next token to handle, whether the
// inclusion worked or was refused. Callers therefore go on without fetching a token themselves.
void CifDataBlock::ReadInclude(CifFileIo& io, const CifDataBlock* dictionary, bool fullCheck)
{
    // Taken before the next token is read, since the file name may stand on a later line; messages
    // then point at the include_ itself.
    const int line = io.GetLine();
    // When no value follows, the token just read is the next thing to handle, so it is left in
    // place.
    if (io.NextToken(this, dictionary) != kCifTokenValue) {
        AddMessage(kError, line, "include_ needs a file name");
        return;
    }
    const std::string written = io.tokenText;
    std::string canonical, error;
    CifFileIo nested;
    if (!ResolveInclude(io, written, canonical, error)) {
        AddMessage(kError, line, error);
    } else if (nested.Open(canonical.c_str(), 'r') != kCifOk) {
        AddMessage(kError, line, "include_ of '" + written + "' refused: the file cannot be opened");
    } else {
        std::error_code ec;
        nested.includeChain = io.includeChain;
        // The including file joins the chain in canonical form, the form in which ResolveInclude
        // compares.
        nested.includeChain.push_back(fs::weakly_canonical(fs::path(io.GetPath().Str()), ec).string());
        // Lent to the nested reader and taken back at the end, so that both files add to one
        // record.
        nested.categoriesSeen = io.categoriesSeen;
        // The included file's items and loops join this block.
        CifCategory scratch;
        nested.NextToken(this, dictionary);
        for (;;) {
            if (nested.tokenCode == kCifTokenInclude) {
                // The recursive call leaves nested on the token after the file name, so the loop
                // goes straight on to it.
                ReadInclude(nested, dictionary, fullCheck);
                continue;
            }
            if (nested.tokenCode == kCifTokenItemName)
                nested.ParseItems(dictionary, this, scratch);
            else if (nested.tokenCode == kCifTokenLoop)
                nested.ParseLoop(dictionary, this, scratch);
            else
                break;
            // The two null arguments stand where ReadFrom passes its save frame names: an included
            // category is stored without a frame.
            if (!scratch.items.IsEmpty())
                AddCategory(dictionary, fullCheck, nested.GetLine(), int(nested.frameStart), scratch, name.c_str(),
                            nullptr, nullptr);
            scratch = CifCategory();
        }
        if (nested.damageLine > 0 && io.damageLine == 0) {
            io.damageLine = line;
            io.damageMessage = "in the included file '" + written + "' at line " + std::to_string(nested.damageLine) +
                               ": " + nested.damageMessage;
        }
        // Any other token, such as a data_ heading or a save frame, ends the inclusion early;
        // categories stored up to there stay in the block.
        if (nested.tokenCode != kCifTokenEnd)
            AddMessage(kError, line, "include_ of '" + written + "': only items and loops are read from an included file");
        io.categoriesSeen = nested.categoriesSeen;
    }
    // Steps over the file name, which is still io's current token because nested keeps tokens of
    // its own.
    io.NextToken(this, dictionary);
}

void CifDataBlock::ReadFrom(CifFileIo& io, const CifDataBlock* global, const CifDataBlock* dictionary, bool fullCheck)
{
    // An unnamed block takes its name from the heading: "data_abc" gives "abc". A block that
    // already has a name leaves the heading alone, and the loop below then ends on it at once.
    if (io.tokenCode == kCifTokenData && name.IsEmpty()) {
        name = CifString(std::string_view(io.tokenText).substr(5));
        io.NextToken(this, dictionary);
    }
    if (progress) {
        std::printf("Be patient, processing file '%s' datablock '%s'\n", filePath.c_str(), name.c_str());
        std::fflush(stdout);
    }
    if (global)
        for (const CifCategory& c : global->categories) {
            // The global categories go in before the block's own. Each is copied because
            // StoreCategory gets an object it may change, while global is shared and const.
            CifCategory copy = c;
            StoreCategory(dictionary, copy, fullCheck, io.GetLine());
        }
    std::string categoryFrame, itemFrame;
    CifCategory scratch;
    int threshold = 5000;
    for (;;) {
        const int code = io.tokenCode;
        bool afterFrame = false;
        if (code == kCifTokenCategoryFrame || code == kCifTokenItemFrame) {
            // The name starts after the first underscore: "save_atom" gives "atom", and
            // "save__atom.id" gives "_atom.id" with its leading underscore kept.
            const std::size_t underscore = io.tokenText.find('_');
            const std::string frame = io.tokenText.substr(underscore + 1);
            if (code == kCifTokenCategoryFrame) {
                // A new category frame drops the item frame name, whereas an item frame keeps the
                // category name, so that both can be passed on for its categories.
                categoryFrame = frame;
                itemFrame.clear();
            } else {
                itemFrame = frame;
            }
            io.NextToken(this, dictionary);
            afterFrame = true;
        } else if (code == kCifTokenInclude) {
            ReadInclude(io, dictionary, fullCheck);
            // A closing save_ has no branch of its own at the top of this loop and would end the
            // block, so it is stepped over here.
            if (io.tokenCode == kCifTokenFrameEnd)
                io.NextToken(this, dictionary);
            continue;
        } else if (code != kCifTokenItemName && code != kCifTokenLoop) {
            break;
        }
        if (afterFrame && io.tokenCode != kCifTokenItemName && io.tokenCode != kCifTokenLoop)
            AddMessage(kError, io.GetLine(), "Item name or reserved word 'loop_' is expected");
        while (io.tokenCode == kCifTokenItemName || io.tokenCode == kCifTokenLoop) {
            if (io.tokenCode == kCifTokenItemName)
                io.ParseItems(dictionary, this, scratch);
            else
                io.ParseLoop(dictionary, this, scratch);
            if (!scratch.items.IsEmpty()) {
                // The token after the category may be the frame's closing save_, which
                // has already closed it: the category still belongs to the frame.
                const bool frameOpen = io.inFrame || io.tokenCode == kCifTokenFrameEnd;
                // The item frame takes precedence. Once the frame is closed both flags are false,
                // and the category is stored with null frame names even if the strings still hold
                // text.
                const bool inItemFrame = frameOpen && !itemFrame.empty();
                const bool inCategoryFrame = frameOpen && !inItemFrame && !categoryFrame.empty();
                AddCategory(dictionary, fullCheck, io.GetLine(), int(io.frameStart), scratch, name.c_str(),
                            inItemFrame || inCategoryFrame ? categoryFrame.c_str() : nullptr,
                            inItemFrame ? itemFrame.c_str() : nullptr);
            }
            scratch = CifCategory();
            if (progress && io.GetLine() > threshold) {
                std::printf("%d lines are processed!\n", io.GetLine());
                std::fflush(stdout);
                while (threshold < io.GetLine())
                    threshold += 5000;
            }
        }
        if (io.tokenCode == kCifTokenFrameEnd) {
            if (!io.inFrame) {
                itemFrame.clear();
                categoryFrame.clear();
            }
            io.NextToken(this, dictionary);
        }
    }
    // Runs once, after the last category is stored. The token that ended the loop stays in io for
    // the caller.
    FinishBlock(dictionary, fullCheck);
    TrimStorage();
}
