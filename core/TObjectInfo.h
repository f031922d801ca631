#pragma once
// The name record a displayable object may carry; subclasses add the fields
// of their kind of result.

class TObject;

class TObjectInfo {
public:
    static constexpr int kNameSize = 256; // 255 characters and the terminator

    TObjectInfo();
    explicit TObjectInfo(const char* name); // at most 255 characters are kept
    virtual ~TObjectInfo();

    // Appends the name as one line to the log window.
    virtual void PrintToLog();

    const char* GetName() const { return fName; }
    void SetName(const char* name);
    TObject* GetOwner() const { return fOwner; }
    void SetOwner(TObject* owner) { fOwner = owner; }
    int GetKind() const { return fKind; }
    void SetKind(int kind) { fKind = kind; }

private:
    char fName[kNameSize] = {};
    TObject* fOwner = nullptr;
    int fKind = 0;
};
