#pragma once
// The list of reflections whose amplitudes and phases a simulation records through
// the thickness: the list dialog "Set Reflections" and the index dialog "Set
// Reflection Indices". Both test reflections against the zone the calling dialog
// shows (h u + k v + l w = 0), so a list is checked against the zone about to be
// accepted, not the stored one. Interface thread only.
#include <array>
#include <cstdint>
#include <vector>

#include <QDialog>

#include "core/ValueTypes.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TSpecimen;

// The stored list as the dialogs edit it (the specimen's flag, count and arrays).
struct TStoredBeams {
    static constexpr int kMaxReflections = 32767;  // the count is 16-bit in the file
    bool store = false;
    std::vector<std::array<std::int16_t, 3>> hkl;
    bool operator==(const TStoredBeams& o) const { return store == o.store && (!store || hkl == o.hkl); }
};

// The specimen's list (empty unless its store flag is set) and its write-back.
TStoredBeams StoredBeamsOf(const TSpecimen& specimen);
void SetStoredBeams(TSpecimen& specimen, const TStoredBeams& beams);

// Runs the list dialog on beams for zone; on OK beams takes the new list. True when
// the store flag or the list changed.
bool EditStoredBeams(TStoredBeams& beams, const TVector& zone, QWidget* parent);

class TSetHKLDialog : public QDialog {
    Q_OBJECT
public:
    TSetHKLDialog(const TVector& zone, const TVector& initial, QWidget* parent);
    TVector GetIndices() const { return fIndices; }
public slots:
    void accept() override;
private:
    TVector fZone;
    TVector fIndices;
    QLineEdit* fH = nullptr;
    QLineEdit* fK = nullptr;
    QLineEdit* fL = nullptr;
};

class THKLDialog : public QDialog {
    Q_OBJECT
public:
    THKLDialog(const TVector& zone, const std::vector<TVector>& entries, QWidget* parent);
    const std::vector<TVector>& GetReflections() const { return fEntries; }
    int Count() const { return int(fEntries.size()); }
public slots:
    void addReflection();
    void deleteReflection();
    void clearList();
    void editReflection();
    void clickedReflection(QListWidgetItem* item);
    void doubleClickedReflection(QListWidgetItem* item);
    void accept() override;
private:
    void EditRow(int row);
    TVector fZone;
    std::vector<TVector> fEntries;
    QListWidget* fList = nullptr;
    QPushButton* fAdd = nullptr;
    QPushButton* fDelete = nullptr;
    QPushButton* fClear = nullptr;
    QPushButton* fEdit = nullptr;
};
