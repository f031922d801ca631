#pragma once
// Lets the user pick two of the open image windows, one in each list, for an
// operation on a pair of images. The same window may be chosen twice.
//
// The windows come from a source the image windows install (this folder
// cannot see them): every open image window in order of opening, with its
// title and the type code of the image it shows.
#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class TImageWindow;

struct TImageWindowEntry {
    TImageWindow* window = nullptr;
    QString title;
    std::uint32_t imageKind = 0; // 'imag', 'simg', ...
};
using TImageWindowSource = std::function<std::vector<TImageWindowEntry>()>;
void SetImageWindowSource(TImageWindowSource source);

class TChooseTwoImagesDialog : public QDialog {
public:
    explicit TChooseTwoImagesDialog(QWidget* parent = nullptr);
    // Preselects first and second; a window that is not offered gives the
    // first entry.
    TChooseTwoImagesDialog(TImageWindow* first, TImageWindow* second, QWidget* parent);
    ~TChooseTwoImagesDialog() override;

    void SetPrompt(const char* text); // UTF-8
    // The windows at the lists' current entries; null for an empty list.
    void GetChosenWindows(TImageWindow** first, TImageWindow** second) const;

    QComboBox* FirstList() const { return fFirst; }
    QComboBox* SecondList() const { return fSecond; }
    QLabel* Prompt() const { return fPrompt; }
    const QList<TImageWindow*>& Candidates() const { return fCandidates; }

private:
    void BuildForm();
    void FillLists(TImageWindow* first, TImageWindow* second);

    QComboBox* fFirst = nullptr;
    QComboBox* fSecond = nullptr;
    QLabel* fPrompt = nullptr;
    QList<TImageWindow*> fCandidates;
};
