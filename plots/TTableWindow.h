#pragma once
// The table window of an image: its pixel values in a table with 60-pixel
// columns and 16-pixel rows. The window owns its image until the image
// drops it.
#include "app/window/TImageHolderWindow.h"
#include <cstdint>

class QTableView;
class TImage;
class TImageTableModel;

class TTableWindow : public TImageHolderWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'iTbl';
    static constexpr int kColumnWidth = 60;
    static constexpr int kRowHeight = 16;

    explicit TTableWindow(TImage* image);
    ~TTableWindow() override;

    QTableView* View() const { return fView; }
    TImageTableModel* Model() const { return fModel; }
    void UpdateDisplay() override;
    void SetupMenuCallBacks() override;

    // Result tables: rows "T%d", columns "F%d", the best cell bold and the
    // cells beyond the threshold red.
    void ShowAsResultTable(float best = 1.0f, float threshold = 0.9f);

    // The table's text: "col/row" and the column titles, then "R<n>" and the
    // values of each row.
    QByteArray TableText() const;
    // False with a message naming the file when it cannot be written.
    bool SaveAsText(const QString& path, QString& error) const;

public slots:
    void doCommandSave() override;
    void doCommandSaveAs() override;
    void on_actionFileMenuAboutToShow() override;

protected:
    void HeldImageChanged() override;

private:
    QTableView* fView = nullptr;
    TImageTableModel* fModel = nullptr;
};

const QList<TTableWindow*>& TableWindowList();
