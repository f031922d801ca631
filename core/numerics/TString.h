#pragma once
// A displayable object owning a piece of 8-bit text: the script's string
// values and text taken from the clipboard. Backslash-n pairs at the start of
// the escapes become a blank and a newline when the text is stored.
#include "core/TObject.h"
#include <QByteArray>
#include <QString>

class TString : public TObject {
public:
    static constexpr std::uint32_t kKind = 'text';

    explicit TString(const char* text = nullptr);
    // The TObject part is fresh, not copied.
    TString(const TString& other);
    // Latin-1 form of the text.
    explicit TString(const QString& text);
    // Copies the text only.
    TString& operator=(const TString& other);
    ~TString() override;

    void SetText(const char* text);
    // Copies the text into out; leaves out as it was when the string is empty.
    bool GetText(QByteArray& out) const;
    // Null when empty.
    const char* Text() const { return fLength ? fText.constData() : nullptr; }
    int Length() const { return fLength; }
    QString ToQString() const { return QString::fromLatin1(fText); }

private:
    void Store(const QByteArray& text);

    QByteArray fText;
    int fLength = 0;
};
