/*
 * Keeps fText and fLength in step: new text goes through Store, which cuts it to the int range and
 * converts newline escapes in place.
 */
#include "core/numerics/TString.h"
#include "core/numerics/TextHelpers.h"

TString::TString(const char* text)
{
    SetType(kKind);
    if (text)
        Store(QByteArray(text));
}

TString::TString(const TString& other) : TObject()
{
    SetType(kKind);
    if (other.fLength)
        Store(other.fText);
}

TString::TString(const QString& text)
{
    SetType(kKind);
    if (!text.isEmpty())
        Store(text.toLatin1());
}

TString& TString::operator=(const TString& other)
{
    // SetText clears fText before reading its argument, so self-assignment would lose the text.
    if (this != &other)
        SetText(other.Text());
    return *this;
}

TString::~TString() = default;

void TString::SetText(const char* text)
{
    fText.clear();
    fLength = 0;
    if (text)
        Store(QByteArray(text));
}

bool TString::GetText(QByteArray& out) const
{
    if (!fLength)
        return false;
    out = fText;
    return true;
}

void TString::Store(const QByteArray& text)
{
    fLength = int(qMin<qsizetype>(text.size(), INT_MAX));
    fText = text.left(fLength);
    // data() detaches the array first, so the in-place edit does not reach the caller's copy.
    if (fLength)
        ReplaceNewlineEscapes(fText.data());
    else
        fText.clear();
}
