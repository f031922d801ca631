#pragma once
// The document window of one crystal, specimen or cross-section object,
// which it owns: a TCrystalDrawingArea in the middle, the title by kind and
// name, editing of the structure and of the view, saving the structure file,
// copying, printing and a picture of the window (Save Screen).
// Interface thread only.
#include "app/window/TWindow.h"

class QImage;
class TCrystal;
class TCrystalDrawingArea;

class TCrystalWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'cryW';

    // Takes the crystal over; the window is not shown yet.
    explicit TCrystalWindow(TCrystal* crystal);
    ~TCrystalWindow() override;

    TCrystal* Crystal() const { return fCrystal; }
    TCrystalDrawingArea* DrawingArea() const { return fDrawingArea; }

    // The enabling rules the menus and the commands share.
    bool CanSave() const;
    bool CanSaveAs() const;
    bool CanEditStructure() const;
    bool CanViewCrystal() const;
    bool CanRemoveAnnotations() const;
    // Commands > Slice Unit Cell...: one structure file per slice along c.
    bool CanSliceCrystal() const;

    // Writes the structure file; the window takes the path and its title only
    // when the file was written (the failure is alerted).
    bool SaveCrystalTo(const QString& path);
    // Writes the picture of the drawing, in the format its suffix names (PNG
    // when it names none); false with a message.
    bool SaveScreenTo(const QString& path, QString& error);

    QImage RenderDrawing();
    QPixmap* GrabContents() override;
    bool handleCommand(int code) override;
    void SetupMenuCallBacks() override;

public slots:
    void on_actionParametersMenuAboutToShow() override;
    void on_actionFileMenuAboutToShow() override;
    void on_actionCommandsMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;
    void doCommandEditCrystalStructure();
    void doCommandViewCrystal();
    void doCommandSliceCrystal();
    void doCommandSave() override;
    void doCommandSaveAs() override;
    void doCommandCopy() override;
    void doCommandPrint() override;
    void doCommandSaveScreen() override;
    void RemoveAnnotations() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // Writes the structure file there and clears the modified flags; false when it failed.
    bool WriteCrystal(QString& path);
    void ConnectCrystalActions();
    QString DefaultFolder() const;

    TCrystalDrawingArea* fDrawingArea = nullptr; // child widget
    TCrystal* fCrystal = nullptr;                // owned
};

// Opens a window on the crystal (taken over) and shows it.
TCrystalWindow* OpenCrystalWindow(TCrystal* crystal);
