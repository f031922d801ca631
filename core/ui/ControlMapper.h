#pragma once
// Addresses a form's controls by small integer indexes through the
// QSignalMapper that the owning window fills.
#include <QString>

class QComboBox;
class QLineEdit;
class QSignalMapper;

class TControlMapper {
public:
    TControlMapper() = default;
    ~TControlMapper();
    TControlMapper(const TControlMapper&) = delete;
    TControlMapper& operator=(const TControlMapper&) = delete;

    QSignalMapper* mapper = nullptr; // owned

    void Enable(int index);
    void Disable(int index);
    bool IsChecked(int index) const;
    void SetChecked(int index, int value);
    void GetText(int index, QString* text) const;
    // Latin-1 bytes of the edit's text; at most bufferSize - 1 bytes and a zero.
    void CopyText(int index, char* buffer, int bufferSize = 256) const;
    void SetText(int index, const QString& text);
    QLineEdit* SetCString(int index, const char* text);
};

void SetComboBoxItem(QComboBox* box, int item);
