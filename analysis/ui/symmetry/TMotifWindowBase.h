#pragma once
// What the two motif windows share (the 17 groups of TMotifWindow, the 22
// settings of TSymmetrizedMotifWindow): their own copy of a plane-group
// analysis record with one residual map, phase residual and origin per
// group; the list of groups; the symmetrised motif of the chosen group two by
// two cells wide with one cell outlined; the chosen group's residual map,
// where a click picks the lowest residual nearby as the new origin; and the
// images made from the motif (tiled or fitted to the analysed image, the
// exported unit cell, the experimental image).
//
// Residual maps are computed on copies of the record, so the record keeps its
// cell; only the setting flags of the searches are carried back. Long
// searches run on a worker thread; while one runs the window's commands wait,
// and closing the window stops it.
#include <memory>
#include <vector>

#include <QPoint>

#include "analysis/ui/symmetry/BackgroundSteps.h"
#include "app/window/TWindow.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TArray;
class TImage;
class TImageWidget;
class TPlaneGroupAnalysisData;

class TMotifWindowBase : public TWindow {
    Q_OBJECT
public:
    ~TMotifWindowBase() override;

    int Numbering() const { return fNumbering; }
    int GroupCount() const { return int(fResiduals.size()); }
    int SelectedGroup() const { return fSelected; }
    const TPlaneGroupAnalysisData& Record() const { return *fRecord; }
    float Residual(int group) const { return fResiduals[std::size_t(group - 1)]; }
    QPoint Origin(int group) const { return fOrigins[std::size_t(group - 1)]; }
    const TArray* ResidualMap(int group) const { return fMaps[std::size_t(group - 1)].get(); }
    float Mean() const { return fMean; }
    TImage* CellImage() const { return fCellImage.get(); }
    TImage* ResidualMapImage() const { return fMapImage.get(); }
    TImageWidget* SymmetrizedView() const { return fSymmetrizedView; }
    TImageWidget* ResidualView() const { return fResidualView; }
    QListWidget* GroupList() const { return fGroupList; }
    bool IsBusy() const { return fRun.Busy(); }
    // The name a group is listed and named by.
    QString GroupName(int group) const;

    bool HandleMessage(TMessage* message) override;

public slots:
    void ExportUnitCellImage();
    void LoadAsExperimentalImage();
    void CreateImage();
    void setOriginP1();
    void residualMapClicked(QPoint point);
    void planeGroupClicked(QListWidgetItem* item);
    void showUnitCellOutline(bool show);
    void clickSetsOrigin(bool on);

protected:
    TMotifWindowBase(const TPlaneGroupAnalysisData& record, int numbering, float mean);
    // The controls both forms hold, children of central (the forms place them).
    void BuildCommonControls(QWidget* central);
    // Connections, the p1 motif, the list and the outline.
    void FinishConstruction();
    void ShowSelectedSetting();
    virtual void RefreshPlaneGroupList();
    virtual QString OriginText(int x, int y, float residual) const;
    // The angle between the residual-map image's pixel axes for a group.
    virtual float ResidualMapAngle(int group) const;
    // The symmetrised unit cell of the chosen setting at its origin, sampled
    // as shown; null when the setting gives no cell.
    std::unique_ptr<TImage> SelectedUnitCellImage() const;
    void DrawOriginCross(int x, int y);
    // Runs steps(i) for i < count on a worker thread (see BackgroundSteps.h);
    // false when stopped or when the window was already busy.
    bool RunBusy(const QString& title, int count, const std::function<void(int)>& step);
    bool RunBusy(const QString& title, int count, int maximum, const std::function<int(int)>& step);
    void closeEvent(QCloseEvent* event) override;

    std::unique_ptr<TPlaneGroupAnalysisData> fRecord;
    int fNumbering;
    std::vector<std::unique_ptr<TArray>> fMaps;
    std::vector<float> fResiduals;
    std::vector<QPoint> fOrigins;
    int fSelected = 1;
    float fMean = 0.0f;
    bool fShowOutline = true;
    std::unique_ptr<TImage> fCellImage, fMapImage;

    QListWidget* fGroupList = nullptr;
    TImageWidget* fSymmetrizedView = nullptr;
    TImageWidget* fResidualView = nullptr;
    QCheckBox* fShowOutlineBox = nullptr;
    QCheckBox* fClickDefinesOrigin = nullptr;
    QLabel* fOriginLabel = nullptr;
    QPushButton* fSetP1Origin = nullptr;
    QPushButton* fCreateImage = nullptr;
    QPushButton* fExportUnitCell = nullptr;
    QPushButton* fUseExperimentalImage = nullptr;

private:
    void AddOutline();
    TBackgroundRun fRun;
};
