/*
 * Runs a window that edits one rich-text document and keeps its menus, toolbars and title in step
 * with it. Build makes the actions first, then the editor, and last the connections between them.
 * Formatting flows two ways: a user's choice goes through applyCharFormat, textStyle or textAlign
 * into the editor, and the editor's signals come back through the show...State methods, which only
 * update the controls. fPath and the document's modified flag decide what saving and closing do.
 * New and Open leave the present document alone and put up another window.
 */
#include "script/ui/TextEdit.h"
#include "script/ui/TextDocumentFiles.h"
#include "app/services/AppGlobals.h"
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSettings>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <memory>

namespace {
// Takes the desktop theme's icon and falls back to the built-in image. The file part must start
// with a slash, since it is joined straight to the prefix: "/filenew.png" gives
// ":/Images/win/filenew.png".
QIcon RichTextIcon(const char* theme, const char* file)
{
    return QIcon::fromTheme(QLatin1String(theme), QIcon(QStringLiteral(":/Images/win") + QLatin1String(file)));
}

} // namespace

TextEdit::TextEdit(QWidget* parent) : QMainWindow(parent) { Build(QString()); }

TextEdit::TextEdit(const QString& path, QWidget* parent) : QMainWindow(parent)
{
    // Build comes first because reading fills the editor that it creates.
    Build(path);
    if (!readDocumentFile(path))
        (new TextEdit())->show();
}

// Shared by both constructors. The three build...Actions methods must run before the editor is set
// up, because the editor's signals and the show...State calls below use the actions and combo
// boxes they create.
void TextEdit::Build(const QString& path)
{
    // A closed window is gone: nothing of it is kept.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setToolButtonStyle(Qt::ToolButtonFollowStyle);
    buildFileActions();
    buildEditActions();
    buildFormatActions();
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("About"), this, &TextEdit::about);
    help->addAction(QStringLiteral("About &Qt"), qApp, &QApplication::aboutQt);

    fEditor = new QTextEdit(this);
    connect(fEditor, &QTextEdit::currentCharFormatChanged, this, &TextEdit::currentCharFormatChanged);
    connect(fEditor, &QTextEdit::cursorPositionChanged, this, &TextEdit::cursorPositionChanged);
    setCentralWidget(fEditor);
    fEditor->setFocus();
    // This clears the modified flag before modificationChanged is connected, so the states that
    // depend on it are set by hand further down.
    setDocumentFile(path);
    showFontState(fEditor->font());
    showColorState(fEditor->textColor());
    showAlignmentState(fEditor->alignment());

    QTextDocument* doc = fEditor->document();
    connect(doc, &QTextDocument::modificationChanged, fActionSave, &QAction::setEnabled);
    connect(doc, &QTextDocument::modificationChanged, this, &QWidget::setWindowModified);
    connect(doc, &QTextDocument::undoAvailable, fActionUndo, &QAction::setEnabled);
    connect(doc, &QTextDocument::redoAvailable, fActionRedo, &QAction::setEnabled);
    // The signals above report changes only, so the starting state is copied once from the
    // document. Without this, Undo and Redo would look usable on an empty history.
    setWindowModified(doc->isModified());
    fActionSave->setEnabled(doc->isModified());
    fActionUndo->setEnabled(doc->isUndoAvailable());
    fActionRedo->setEnabled(doc->isRedoAvailable());

    connect(fActionUndo, &QAction::triggered, fEditor, &QTextEdit::undo);
    connect(fActionRedo, &QAction::triggered, fEditor, &QTextEdit::redo);
    connect(fActionCut, &QAction::triggered, fEditor, &QTextEdit::cut);
    connect(fActionCopy, &QAction::triggered, fEditor, &QTextEdit::copy);
    connect(fActionPaste, &QAction::triggered, fEditor, &QTextEdit::paste);
    // copyAvailable fires when a selection appears or goes away, and a new editor has none, so Cut
    // and Copy start out disabled.
    fActionCut->setEnabled(false);
    fActionCopy->setEnabled(false);
    connect(fEditor, &QTextEdit::copyAvailable, fActionCut, &QAction::setEnabled);
    connect(fEditor, &QTextEdit::copyAvailable, fActionCopy, &QAction::setEnabled);
    // The clipboard belongs to the whole application, so Paste follows copies made in other
    // windows and programs as well.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TextEdit::clipboardDataChanged);
}

void TextEdit::buildFileActions()
{
    QToolBar* tb = addToolBar(QStringLiteral("File Actions"));
    QMenu* menu = menuBar()->addMenu(QStringLiteral("&File"));
    // Makes one menu entry wired to a slot of this window, and puts it on the toolbar too when
    // onBar is set. A low priority lets a toolbar that shows text beside icons leave this entry's
    // text out.
    auto add = [&](const QIcon& icon, const QString& text, auto slot, QKeySequence key, bool low, bool onBar) {
        QAction* a = menu->addAction(icon, text, this, slot);
        a->setShortcut(key);
        a->setPriority(low ? QAction::LowPriority : QAction::NormalPriority);
        if (onBar)
            tb->addAction(a);
        return a;
    };
    add(RichTextIcon("document-new", "/filenew.png"), QStringLiteral("&New"), &TextEdit::fileNew, QKeySequence::New, true, true);
    add(RichTextIcon("document-open", "/fileopen.png"), QStringLiteral("&Open..."), &TextEdit::fileOpen, QKeySequence::Open, false, true);
    menu->addSeparator();
    fActionSave = add(RichTextIcon("document-save", "/filesave.png"), QStringLiteral("&Save"), &TextEdit::fileSave,
                      QKeySequence::Save, false, true);
    // Nothing is there to save yet; Build later ties this action to the document's modified flag.
    fActionSave->setEnabled(false);
    add(QIcon(), QStringLiteral("Save &As..."), &TextEdit::fileSaveAs, QKeySequence(), true, false);
    menu->addSeparator();
    add(RichTextIcon("document-print", "/fileprint.png"), QStringLiteral("&Print..."), &TextEdit::filePrint, QKeySequence::Print, true, true);
    add(RichTextIcon("fileprint", "/fileprint.png"), QStringLiteral("Print Preview..."), &TextEdit::filePrintPreview,
        QKeySequence(), false, false);
    add(RichTextIcon("exportpdf", "/exportpdf.png"), QStringLiteral("&Export PDF..."), &TextEdit::filePrintPdf,
        QKeySequence(Qt::CTRL | Qt::Key_D), true, true);
    menu->addSeparator();
}

void TextEdit::buildEditActions()
{
    QToolBar* tb = addToolBar(QStringLiteral("Edit Actions"));
    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Unlike the File menu's helper, this one connects nothing: the editor does not exist yet, so
    // Build wires these actions to it afterwards.
    auto add = [&](const char* theme, const char* file, const QString& text, QKeySequence key, bool low) {
        QAction* a = menu->addAction(RichTextIcon(theme, file), text);
        a->setShortcut(key);
        a->setPriority(low ? QAction::LowPriority : QAction::NormalPriority);
        tb->addAction(a);
        return a;
    };
    fActionUndo = add("edit-undo", "/editundo.png", QStringLiteral("&Undo"), QKeySequence::Undo, false);
    fActionRedo = add("edit-redo", "/editredo.png", QStringLiteral("&Redo"), QKeySequence::Redo, true);
    menu->addSeparator();
    fActionCut = add("edit-cut", "/editcut.png", QStringLiteral("Cu&t"), QKeySequence::Cut, true);
    fActionCopy = add("edit-copy", "/editcopy.png", QStringLiteral("&Copy"), QKeySequence::Copy, true);
    fActionPaste = add("edit-paste", "/editpaste.png", QStringLiteral("&Paste"), QKeySequence::Paste, true);
    // mimeData() can be null, in which case Paste keeps the state it has.
    if (const QMimeData* md = QGuiApplication::clipboard()->mimeData())
        fActionPaste->setEnabled(md->hasText());
}

void TextEdit::buildFormatActions()
{
    QToolBar* tb = addToolBar(QStringLiteral("Format Actions"));
    QMenu* menu = menuBar()->addMenu(QStringLiteral("F&ormat"));
    auto add = [&](const char* theme, const char* file, const QString& text, QKeySequence key) {
        QAction* a = menu->addAction(RichTextIcon(theme, file), text);
        a->setShortcut(key);
        a->setPriority(QAction::LowPriority);
        tb->addAction(a);
        return a;
    };
    fActionBold = add("format-text-bold", "/textbold.png", QStringLiteral("&Bold"), QKeySequence(Qt::CTRL | Qt::Key_B));
    QFont bold;
    bold.setBold(true);
    fActionBold->setFont(bold);
    fActionBold->setCheckable(true);
    // triggered fires on a user's action but not on setChecked, so showFontState can update the
    // button without changing the text. Italic and Underline rely on the same thing.
    connect(fActionBold, &QAction::triggered, this, &TextEdit::textBold);
    fActionItalic = add("format-text-italic", "/textitalic.png", QStringLiteral("&Italic"), QKeySequence(Qt::CTRL | Qt::Key_I));
    QFont italic;
    italic.setItalic(true);
    fActionItalic->setFont(italic);
    fActionItalic->setCheckable(true);
    connect(fActionItalic, &QAction::triggered, this, &TextEdit::textItalic);
    fActionUnderline = add("format-text-underline", "/textunder.png", QStringLiteral("&Underline"), QKeySequence(Qt::CTRL | Qt::Key_U));
    QFont under;
    under.setUnderline(true);
    fActionUnderline->setFont(under);
    fActionUnderline->setCheckable(true);
    connect(fActionUnderline, &QAction::triggered, this, &TextEdit::textUnderline);
    menu->addSeparator();

    // An action group is exclusive by default, so checking one alignment unchecks the others. The
    // group owns the four actions and reports them all through one signal to textAlign.
    auto* group = new QActionGroup(this);
    connect(group, &QActionGroup::triggered, this, &TextEdit::textAlign);
    const struct {
        const char *theme, *file, *text;
        QKeyCombination key;
    } rows[4] = {{"format-justify-left", "/textleft.png", "&Left", Qt::CTRL | Qt::Key_L},
                 {"format-justify-center", "/textcenter.png", "C&enter", Qt::CTRL | Qt::Key_E},
                 {"format-justify-right", "/textright.png", "&Right", Qt::CTRL | Qt::Key_R},
                 {"format-justify-fill", "/textjustify.png", "&Justify", Qt::CTRL | Qt::Key_J}};
    for (int i = 0; i < 4; ++i) {
        fAlign[i] = new QAction(RichTextIcon(rows[i].theme, rows[i].file), QString::fromLatin1(rows[i].text), group);
        fAlign[i]->setShortcut(rows[i].key);
        fAlign[i]->setCheckable(true);
        fAlign[i]->setPriority(QAction::LowPriority);
    }
    // Only the order on screen changes with the reading direction: 0, 1, 2, 3 for left to right
    // and 2, 1, 0, 3 for right to left. The indices in fAlign keep their meaning, which textAlign
    // and showAlignmentState depend on.
    const int order[4] = {QApplication::isLeftToRight() ? 0 : 2, 1, QApplication::isLeftToRight() ? 2 : 0, 3};
    for (int i : order) {
        tb->addAction(fAlign[i]);
        menu->addAction(fAlign[i]);
    }
    menu->addSeparator();
    QPixmap swatch(16, 16);
    swatch.fill(Qt::black);
    // The black swatch is a placeholder until Build calls showColorState with the editor's own
    // colour.
    fActionColor = menu->addAction(QIcon(swatch), QStringLiteral("&Color..."), this, &TextEdit::textColor);
    tb->addAction(fActionColor);

    addToolBarBreak(Qt::TopToolBarArea);
    QToolBar* second = addToolBar(QStringLiteral("Format Actions"));
    second->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    fStyleBox = new QComboBox(second);
    fStyleBox->addItems({QStringLiteral("Standard"), QStringLiteral("Bullet List (Disc)"), QStringLiteral("Bullet List (Circle)"),
                         QStringLiteral("Bullet List (Square)"), QStringLiteral("Ordered List (Decimal)"),
                         QStringLiteral("Ordered List (Alpha lower)"), QStringLiteral("Ordered List (Alpha upper)"),
                         QStringLiteral("Ordered List (Roman lower)"), QStringLiteral("Ordered List (Roman upper)")});
    // activated and textActivated report choices made by the user, not calls to setCurrentIndex.
    // That keeps showFontState from writing a format back into the text whenever the cursor moves.
    connect(fStyleBox, &QComboBox::activated, this, &TextEdit::textStyle);
    second->addWidget(fStyleBox);
    fFontBox = new QFontComboBox(second);
    connect(fFontBox, &QComboBox::textActivated, this, &TextEdit::textFamily);
    second->addWidget(fFontBox);
    fSizeBox = MakePointSizeBox(second);
    connect(fSizeBox, &QComboBox::textActivated, this, &TextEdit::textSize);
    second->addWidget(fSizeBox);
}

// Ties the window to a path and declares the content unmodified, so it should be called only once
// the editor and the file agree. An empty path marks a document without a file, which fileSave
// turns into Save As.
void TextEdit::setDocumentFile(const QString& path)
{
    fPath = path;
    fEditor->document()->setModified(false);
    const QString shown = path.isEmpty() ? QStringLiteral("untitled.txt") : QFileInfo(path).fileName();
    // Qt replaces [*] with its modified mark while the window counts as modified. Both arguments
    // go in with one arg call, so a file name that itself contains %2 is left intact. For
    // /data/notes.html the title reads "notes.html - Rich Text".
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(shown, QStringLiteral("Rich Text")));
    setWindowModified(false);
}

bool TextEdit::readDocumentFile(const QString& path)
{
    QString text;
    // On failure the editor, the path and the title stay as they were.
    if (!ReadFileAsPlainText(path, &text))
        return false;
    // The text goes in before setDocumentFile, so that the modified flag is cleared after the
    // content has changed.
    fEditor->setPlainText(text);
    setDocumentFile(path);
    return true;
}

bool TextEdit::writeDocument(const QString& path)
{
    // No format is given, so the writer goes by the suffix of the name, such as .odt or .html.
    // That is why fileSaveAs settles the suffix before calling this.
    QTextDocumentWriter writer(path);
    if (writer.write(fEditor->document()))
        return true;
    ShowAlert(QStringLiteral("The document could not be written to ") + QDir::toNativeSeparators(path));
    return false;
}

void TextEdit::fileNew() { (new TextEdit())->show(); }

void TextEdit::fileOpen()
{
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Open File..."), QString(),
                                                QStringLiteral("HTML-Files (*.htm *.html);;All Files (*)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The flag is true just while the dialog runs. A return added between these lines would leave
    // it set.
    gFileDialogOpen = true;
    const int result = RunModalDialog(dialog.get());
    gFileDialogOpen = false;
    // The chosen file opens in a window of its own without a parent, so it outlives this one and
    // unsaved text here is not touched.
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        (new TextEdit(dialog->selectedFiles().first(), nullptr))->show();
}

// True only when the document has been written. closeEvent relies on this: false, whether from a
// cancelled dialog or a failed write, keeps the window open.
bool TextEdit::fileSave()
{
    if (fPath.isEmpty())
        return fileSaveAs();
    if (!writeDocument(fPath))
        return false;
    fEditor->document()->setModified(false);
    return true;
}

bool TextEdit::fileSaveAs()
{
    QString name = AskSaveTextFileName(this, QStringLiteral("Save as..."), UntitledInSimulationFolder(),
                                       QStringLiteral("ODF files (*.odt);;HTML-Files (*.htm *.html);;All Files (*)"));
    if (name.isEmpty())
        return false;
    // A name with another suffix, or none, gets .odt added: report becomes report.odt and
    // notes.txt becomes notes.txt.odt.
    if (!name.endsWith(QLatin1String(".odt"), Qt::CaseInsensitive) && !name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) &&
        !name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        name += QStringLiteral(".odt");
    // The new name is taken, and the document counts as saved, only once written.
    if (!writeDocument(name))
        return false;
    setDocumentFile(name);
    return true;
}

void TextEdit::filePrint() { PrintTextEdit(fEditor, this); }
void TextEdit::filePrintPreview() { PreviewTextEdit(this); }
// PreviewTextEdit finds this slot by its name and signature, so both must stay as they are.
void TextEdit::printPreview(QPrinter* printer) { fEditor->print(printer); }
void TextEdit::filePrintPdf() { ExportTextEditPdf(fEditor, this); }

// ---- character and paragraph formats

void TextEdit::applyCharFormat(const QTextCharFormat& format) { MergeFormatAtCursor(fEditor, format); }

void TextEdit::textBold()
{
    QTextCharFormat f;
    // The action has already toggled when triggered arrives, so isChecked() is the state the user
    // wants. 700 is Qt's bold weight and 400 its normal one.
    f.setFontWeight(fActionBold->isChecked() ? 700 : 400);
    applyCharFormat(f);
}

void TextEdit::textUnderline()
{
    QTextCharFormat f;
    f.setFontUnderline(fActionUnderline->isChecked());
    applyCharFormat(f);
}

void TextEdit::textItalic()
{
    QTextCharFormat f;
    f.setFontItalic(fActionItalic->isChecked());
    applyCharFormat(f);
}

void TextEdit::textFamily(const QString& family)
{
    QTextCharFormat f;
    f.setFontFamilies({family});
    applyCharFormat(f);
}

void TextEdit::textSize(const QString& size)
{
    // The size box is editable, and toFloat gives 0 for text that is no number. Such input, like
    // zero or a negative size, changes nothing.
    const float points = size.toFloat();
    if (points > 0) {
        QTextCharFormat f;
        f.setFontPointSize(points);
        applyCharFormat(f);
    }
}

// The index is the row in fStyleBox: 0 takes paragraphs out of their list, and 1 to 8 pick a list
// style. The rows and the styles table must keep the same order.
void TextEdit::textStyle(int index)
{
    QTextCursor cursor = fEditor->textCursor();
    if (index == 0) {
        QTextBlockFormat none;
        // A block belongs to a list through its object index, and -1 means it belongs to none.
        none.setObjectIndex(-1);
        cursor.mergeBlockFormat(none);
        return;
    }
    static const QTextListFormat::Style styles[] = {
        QTextListFormat::ListDisc,       QTextListFormat::ListCircle,     QTextListFormat::ListSquare,
        QTextListFormat::ListDecimal,    QTextListFormat::ListLowerAlpha, QTextListFormat::ListUpperAlpha,
        QTextListFormat::ListLowerRoman, QTextListFormat::ListUpperRoman};
    // Row 0 has no entry in the table, hence the shift by one: row 4, "Ordered List (Decimal)",
    // reads styles[3], which is ListDecimal. An index out of range falls back to the disc.
    const QTextListFormat::Style style = index >= 1 && index <= 8 ? styles[index - 1] : QTextListFormat::ListDisc;
    // The edit block makes the changes up to endEditBlock a single undo step.
    cursor.beginEditBlock();
    QTextBlockFormat block = cursor.blockFormat();
    QTextListFormat list;
    if (cursor.currentList()) {
        // Inside a list the existing format is the starting point, so its indent survives and only
        // the style changes.
        list = cursor.currentList()->format();
    } else {
        // The paragraph's indent moves into the list, one step deeper. A block at indent 2 becomes
        // indent 0 in a list at indent 3; keeping the 2 on the block would indent it twice.
        list.setIndent(block.indent() + 1);
        block.setIndent(0);
        cursor.setBlockFormat(block);
    }
    list.setStyle(style);
    // This makes a new list from the current or selected paragraphs. Items of the former list
    // outside the selection stay in that list with their old style.
    cursor.createList(list);
    cursor.endEditBlock();
}

void TextEdit::textColor()
{
    const QColor colour = QColorDialog::getColor(fEditor->textColor(), this);
    // A cancelled colour dialog returns an invalid colour.
    if (!colour.isValid())
        return;
    QTextCharFormat f;
    f.setForeground(colour);
    applyCharFormat(f);
    showColorState(colour);
}

void TextEdit::textAlign(QAction* action)
{
    // AlignAbsolute keeps left as left in right-to-left paragraphs, where Qt would otherwise
    // mirror it. The same holds for the right below.
    if (action == fAlign[0])
        fEditor->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    else if (action == fAlign[1])
        fEditor->setAlignment(Qt::AlignHCenter);
    else if (action == fAlign[2])
        fEditor->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    else if (action == fAlign[3])
        fEditor->setAlignment(Qt::AlignJustify);
}

void TextEdit::currentCharFormatChanged(const QTextCharFormat& format)
{
    showFontState(format.font());
    // A format without a foreground of its own yields the default brush, so the swatch turns
    // black.
    showColorState(format.foreground().color());
}

// Alignment belongs to the paragraph and not to the character format, so currentCharFormatChanged
// would miss a move between paragraphs that differ only in alignment.
void TextEdit::cursorPositionChanged() { showAlignmentState(fEditor->alignment()); }

void TextEdit::clipboardDataChanged()
{
    if (const QMimeData* md = QGuiApplication::clipboard()->mimeData())
        fActionPaste->setEnabled(md->hasText());
}

void TextEdit::about()
{
    QMessageBox::about(this, QStringLiteral("About"),
                       QStringLiteral("This example demonstrates Qt's rich text editing facilities in action, providing an "
                                      "example document for you to experiment with."));
}

// Mirrors a font in the toolbar. A family or size not in its list gives index -1, which leaves
// that box without a current item.
void TextEdit::showFontState(const QFont& font)
{
    // QFontInfo names the font really in use, which can differ from the family asked for when that
    // one is not installed.
    fFontBox->setCurrentIndex(fFontBox->findText(QFontInfo(font).family()));
    fSizeBox->setCurrentIndex(fSizeBox->findText(QString::number(font.pointSize())));
    // The limit lies between medium (500) and demi-bold (600), so text from demi-bold up shows as
    // bold.
    fActionBold->setChecked(font.weight() > 500);
    fActionItalic->setChecked(font.style() != QFont::StyleNormal);
    fActionUnderline->setChecked(font.underline());
}

void TextEdit::showColorState(const QColor& colour)
{
    QPixmap swatch(16, 16);
    swatch.fill(colour);
    fActionColor->setIcon(QIcon(swatch));
}

// The value is a set of flags and may carry AlignAbsolute too, so each direction is tested by its
// bit and not by equality.
void TextEdit::showAlignmentState(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignLeft)
        fAlign[0]->setChecked(true);
    else if (alignment & Qt::AlignHCenter)
        fAlign[1]->setChecked(true);
    else if (alignment & Qt::AlignRight)
        fAlign[2]->setChecked(true);
    else if (alignment & Qt::AlignJustify)
        fAlign[3]->setChecked(true);
}

void TextEdit::closeEvent(QCloseEvent* event)
{
    // The question is skipped when the document is unmodified, when IsAltKeyDown() reports true,
    // and for a path starting with ":/", which is a Qt resource and cannot be written.
    if (!IsAltKeyDown() && fEditor->document()->isModified() && !fPath.startsWith(QLatin1String(":/"))) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Application"),
                        QStringLiteral("Text Edit The document has been modified.\nDo you want to save your changes?"),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        switch (RunModalDialog(&box)) {
        case QMessageBox::Save:
            // An ignored event keeps the window and its text, so a cancelled Save As or a failed
            // write loses nothing.
            if (!fileSave()) {
                event->ignore();
                return;
            }
            break;
        case QMessageBox::Discard: break;
        // Cancel ends up here, as does any other result, so only an explicit Save or Discard lets
        // the window close.
        default: event->ignore(); return;
        }
    }
    event->accept();
}
