#pragma once
// The menu bar of one document window, built from the fixed table. The form
// keeps non-owning pointers; the toolkit's object tree owns everything.
#include <QHash>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

class TWindowMenuForm {
public:
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

    QAction* Action(const QString& name) const { return fActions.value(name); }
    QMenu* Menu(const QString& name) const { return fMenus.value(name); }
    int ActionCount() const { return int(fActions.size()); }
    int MenuCount() const { return int(fMenus.size()); }

    QMenuBar* menuBar = nullptr;
    QWidget* centralWidget = nullptr;

private:
    QHash<QString, QAction*> fActions;
    QHash<QString, QMenu*> fMenus;
};

// Adds "New Script File" and "Open Script File..." before "Open Image...".
void AddScriptFileActions(QMainWindow* window);
