#pragma once
// The table window of an image: its pixel values in a table with 60-pixel
// columns and 16-pixel rows. The window owns its image until the image
// drops it.
#include "app/window/TWindow.h"
#include <cstdint>

class QTableView;
class TImage;
class TImageTableModel;

class TTableWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'iTbl';
    static constexpr int kColumnWidth = 60;
    static constexpr int kRowHeight = 16;

    explicit TTableWindow(TImage* image);
    ~TTableWindow() override;

    TImage* Image() const { return fImage; }
    // As for graph windows: the image becomes the shown one; a different
    // image held before is deleted when it still belongs here.
    void SetImage(TImage* image);
    TImage* ReleaseImage();

    QTableView* View() const { return fView; }
    TImageTableModel* Model() const { return fModel; }
    void UpdateDisplay() override;

private:
    TImage* fImage = nullptr;
    QTableView* fView = nullptr;
    TImageTableModel* fModel = nullptr;
};

const QList<TTableWindow*>& TableWindowList();
