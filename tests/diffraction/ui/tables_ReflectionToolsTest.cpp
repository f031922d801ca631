// The Tables menu of a plain structure document, as a user reaches it.
// Reciprocal Space Info... asks for the largest |g| (Cancel opens nothing) and
// shows the reflections in a table window titled after the document window; a
// click on a column header re-sorts, and Save As writes the rows as shown.
// Spacing & Angle Calculator... lists the angles and zone axes of two
// reflections' sign combinations on its own copy of the cell. Angles Between
// Reflections... tabulates the shortest allowed reflections. Search for
// Angle... lists the reflection pairs that make the asked angle.
#include "simulation/windows/WindowFixtures.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QRadioButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cmath>

#include "core/ui/DialogRunner.h"
#include "diffraction/ui/TFindReciprocalAngleTable.h"
#include "diffraction/ui/THKLCalculatorWindow.h"
#include "diffraction/ui/TReciprocalAngleTable.h"
#include "diffraction/ui/TReciprocalSpaceTable.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace tables_test {

// The open top-level windows of one class.
template <class T> std::vector<T*> OpenWindows()
{
    std::vector<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w))
            found.push_back(t);
    return found;
}
std::vector<TReciprocalSpaceTable*> OpenTables() { return OpenWindows<TReciprocalSpaceTable>(); }
template <class T> T* OpenWindow()
{
    const std::vector<T*> found = OpenWindows<T>();
    return found.empty() ? nullptr : found.front();
}

// What the table view shows: each row's header and cells, tab-separated.
QStringList ShownRows(QTableView* view)
{
    QStringList rows;
    const QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QString line = m->headerData(r, Qt::Vertical).toString();
        for (int c = 0; c < m->columnCount(); ++c)
            line += QLatin1Char('\t') + m->index(r, c).data().toString();
        rows << line;
    }
    return rows;
}

// A click on a column header, as the pointer gives it.
void ClickColumnHeader(QTableView* view, int section)
{
    QHeaderView* header = view->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                             header->height() / 2));
}

// Answers the g-max question with text (or cancels it).
void AnswerGMax(const char* text)
{
    SetModalDialogHook([text](QDialog* d) {
        bool asked = false;
        for (QLabel* l : d->findChildren<QLabel*>())
            asked = asked || l->text() == QStringLiteral("Enter the Maximum g-vector:");
        EXPECT_TRUE(asked);
        if (!text)
            return int(QDialog::Rejected);
        QLineEdit* value = d->findChild<QLineEdit*>();
        EXPECT_TRUE(value);
        if (value)
            value->setText(QLatin1String(text));
        return int(QDialog::Accepted);
    });
}

TEST(TablesTest, ReciprocalSpaceInfoAsksForGMaxAndSavesTheRowsAsShown)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    w->show();
    testsupport::AlertRecorder alerts;

    AnswerGMax(nullptr);
    ASSERT_TRUE(TriggerItem(w, "actionReciprocal_Space_Info"));
    EXPECT_TRUE(OpenTables().empty()) << "Cancel opens no table";

    // A g-max whose index box cannot be listed is refused with its size.
    AnswerGMax("500");
    ASSERT_TRUE(TriggerItem(w, "actionReciprocal_Space_Info"));
    EXPECT_TRUE(OpenTables().empty());
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts()[0].contains(QStringLiteral("would visit"))) << alerts.Alerts()[0].toStdString();
    alerts.Clear();

    AnswerGMax("1.5");
    ASSERT_TRUE(TriggerItem(w, "actionReciprocal_Space_Info"));
    SetModalDialogHook({});
    const std::vector<TReciprocalSpaceTable*> tables = OpenTables();
    ASSERT_EQ(tables.size(), 1u);
    TReciprocalSpaceTable* table = tables.front();
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Reciprocal Space Data for ") + w->windowTitle());
    const auto& entries = table->List().Entries();
    const int rows = int(entries.size());
    ASSERT_GT(rows, 10);
    QTableView* view = table->View();
    EXPECT_EQ(view->model()->rowCount(), rows);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("  0  0  0"));
    for (const TReflectionEntry& e : entries)
        EXPECT_LE(e.g, 1.5f);

    // The S.F. header orders by structure factor, strongest first, in the view and
    // in the list the file is written from.
    table->show();
    QCoreApplication::processEvents();
    ClickColumnHeader(view, 3);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_GE(entries[i - 1].amplitude, entries[i].amplitude);
    const QStringList shown = ShownRows(view);
    EXPECT_EQ(shown[0].section(QLatin1Char('\t'), 4, 4), table->List().CellText(0, 3));

    const QString path = dir.filePath(QStringLiteral("rs.txt"));
    QString error;
    ASSERT_TRUE(table->SaveAsText(path, error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList saved = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(saved.takeFirst(), QStringLiteral("Reflection\th k l\td[A]\tg[1/A]\tS.F.\tEx.[A]"));
    ASSERT_EQ(saved.takeLast(), QString());
    EXPECT_EQ(saved, shown) << "the file follows the order on screen";

    // The d header goes back to |g| order.
    ClickColumnHeader(view, 1);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LE(entries[i - 1].g, entries[i].g);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();

    // File > Save As... writes the order now shown; a folder that is not there is
    // reported, never passed over.
    QString savePath = dir.filePath(QStringLiteral("menu.txt"));
    SetModalDialogHook([&savePath](QDialog* d) {
        auto* files = dynamic_cast<QFileDialog*>(d);
        EXPECT_TRUE(files);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(savePath);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(TriggerItem(table, "actionSave_As"));
    QFile menuFile(savePath);
    ASSERT_TRUE(menuFile.open(QIODevice::ReadOnly));
    QStringList menuSaved = QString::fromLatin1(menuFile.readAll()).split(QLatin1Char('\n'));
    menuSaved.removeFirst();
    menuSaved.removeLast();
    EXPECT_EQ(menuSaved, ShownRows(view));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    savePath = dir.filePath(QStringLiteral("missing/menu.txt"));
    ASSERT_TRUE(TriggerItem(table, "actionSave_As"));
    SetModalDialogHook({});
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_FALSE(QFile::exists(savePath));
    delete table;
    delete w;
}

// A g-max whose list takes long: the progress window offers Stop, and a stopped
// list opens no table and says nothing.
TEST(TablesTest, ReciprocalSpaceInfoStopsALongListing)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    int asked = 0;
    bool progressShown = false;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* progress = qobject_cast<QProgressDialog*>(d)) {
            progressShown = true;
            auto* stop = progress->findChild<QPushButton*>();
            EXPECT_TRUE(stop && stop->text() == QStringLiteral("Stop"));
            if (stop)
                stop->click();
            return int(QDialog::Rejected);
        }
        ++asked;
        d->findChild<QLineEdit*>()->setText(QStringLiteral("30"));
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(TriggerItem(w, "actionReciprocal_Space_Info"));
    SetModalDialogHook({});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(OpenTables().empty());
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    delete w;
}

// File > Save As... of a table window into path, the file dialog answered.
void SaveThroughMenu(TTable* table, const QString& path)
{
    SetModalDialogHook([path](QDialog* d) {
        auto* files = dynamic_cast<QFileDialog*>(d);
        EXPECT_TRUE(files);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(TriggerItem(table, "actionSave_As"));
    SetModalDialogHook({});
}

// The lines of a written text file without the empty one after the last line feed.
QStringList SavedLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.takeLast(), QString());
    return lines;
}

// Angles Between Reflections...: the shortest allowed reflections of SrTiO3 as
// rows and columns, the angles of the cubic lattice between them.
TEST(TablesTest, AnglesBetweenReflectionsTabulatesTheShortestReflections)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    ASSERT_TRUE(TriggerItem(w, "actionAngles_Between_Reflections"));
    TReciprocalAngleTable* table = OpenWindow<TReciprocalAngleTable>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Angles Between Reflections for ") + w->windowTitle());
    const TReflectionAngleList& list = table->List();
    ASSERT_EQ(list.Count(), 64);
    const QAbstractItemModel* m = table->View()->model();
    ASSERT_EQ(m->rowCount(), 64);
    ASSERT_EQ(m->columnCount(), 64);
    // The six {100} first, then the twelve {110}.
    for (int i = 0; i < 18; ++i) {
        const THkl& v = list.Reflections()[size_t(i)].hkl;
        EXPECT_EQ(std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]), i < 6 ? 1.0 : 2.0) << i;
    }
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            const QString text = m->index(r, c).data().toString();
            EXPECT_EQ(text, m->index(c, r).data().toString());
            if (r == c) {
                EXPECT_EQ(text, QStringLiteral("0"));
                continue;
            }
            const THkl& p = list.Reflections()[size_t(r)].hkl;
            const THkl& q = list.Reflections()[size_t(c)].hkl;
            const double cosine = (p[0] * q[0] + p[1] * q[1] + p[2] * q[2]) /
                                  std::sqrt((p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) *
                                            (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]));
            EXPECT_NEAR(text.toDouble(), std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / M_PI, 0.006)
                << r << " " << c;
        }
    // Parallel and antiparallel pairs are exact, written with two decimals unlike the diagonal.
    auto at = [&list](double h, double k, double l) {
        for (int i = 0; i < list.Count(); ++i)
            if (list.Reflections()[size_t(i)].hkl == THkl{h, k, l})
                return i;
        return -1;
    };
    const int r100 = at(1, 0, 0), r200 = at(2, 0, 0), rm100 = at(-1, 0, 0);
    ASSERT_TRUE(r100 >= 0 && r200 >= 0 && rm100 >= 0);
    EXPECT_EQ(m->index(r100, r200).data().toString(), QStringLiteral("0.00"));
    EXPECT_EQ(m->index(r100, rm100).data().toString(), QStringLiteral("180.00"));
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), list.Title(0));
    EXPECT_EQ(m->headerData(5, Qt::Vertical).toString(), list.Title(5));

    // File > Save As...: "col/row" and the 64 column titles, then each row's
    // title and its 64 angles, as shown.
    const QString savePath = dir.filePath(QStringLiteral("angles.txt"));
    SaveThroughMenu(table, savePath);
    const QStringList saved = SavedLines(savePath);
    ASSERT_EQ(saved.size(), 65);
    QStringList header = saved[0].split(QLatin1Char('\t'));
    ASSERT_EQ(header.size(), 65);
    EXPECT_EQ(header.takeFirst(), QStringLiteral("col/row"));
    for (int c = 0; c < 64; ++c)
        EXPECT_EQ(header[c], m->headerData(c, Qt::Horizontal).toString()) << c;
    EXPECT_EQ(saved.mid(1), ShownRows(table->View()));
    delete table;
    delete w;
}

// A crystal with few allowed reflections: the grid stays 64 x 64, the rows and
// columns beyond them keep the grid's numbered titles and cells, and the file
// has empty fields for their cells.
TEST(TablesTest, AnglesBetweenFewReflectionsKeepTheWholeGrid)
{
    QTemporaryDir dir;
    // One weakly occupied, strongly smeared atom: only the shortest reflections
    // keep a structure factor above 0.001.
    const QByteArray text = "Sparse\n221\n3.905000 3.905000 3.905000 90.000000 90.000000 90.000000\n"
                            "2.000000 0\n0 0 1\n1 1 0 0 0\n1 1\n"
                            "1 Sr 0.000000 0.000000 0.000000 20.000000 0.001000\n"
                            "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 "
                            "0.010000\n300.000000\n0.000000 0.000000\n100.000000\nNO\n-600.000000\n"
                            "2.000000 0.000000\n 0.000000 0.000000 0.000000 0.000000\nx,y,z\n";
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenDocumentText(dir, "sparse.at", text));
    ASSERT_TRUE(TriggerItem(w, "actionAngles_Between_Reflections"));
    TReciprocalAngleTable* table = OpenWindow<TReciprocalAngleTable>();
    ASSERT_TRUE(table);
    const TReflectionAngleList& list = table->List();
    const int n = list.Count();
    ASSERT_GT(n, 1);
    ASSERT_LT(n, 64);
    const QAbstractItemModel* m = table->View()->model();
    ASSERT_EQ(m->rowCount(), 64);
    ASSERT_EQ(m->columnCount(), 64);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), list.Title(0));
    EXPECT_EQ(m->headerData(n - 1, Qt::Vertical).toString(), list.Title(n - 1));
    EXPECT_EQ(m->headerData(n, Qt::Horizontal).toString(), QStringLiteral("C%1").arg(n + 1));
    EXPECT_EQ(m->headerData(63, Qt::Vertical).toString(), QStringLiteral("R64"));
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("0"));
    EXPECT_EQ(m->index(0, n).data().toString(), QString::number(n));
    EXPECT_EQ(m->index(63, 1).data().toString(), QStringLiteral("63001"));

    const QString savePath = dir.filePath(QStringLiteral("few.txt"));
    SaveThroughMenu(table, savePath);
    const QStringList saved = SavedLines(savePath);
    ASSERT_EQ(saved.size(), 65);
    const QStringList header = saved[0].split(QLatin1Char('\t'));
    ASSERT_EQ(header.size(), 65);
    EXPECT_EQ(header[1], list.Title(0));
    EXPECT_EQ(header[64], QStringLiteral("C64"));
    for (int r = 0; r < 64; ++r) {
        const QStringList fields = saved[r + 1].split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 65) << r;
        EXPECT_EQ(fields[0], r < n ? list.Title(r) : QStringLiteral("R%1").arg(r + 1));
        for (int c = 0; c < 64; ++c)
            EXPECT_EQ(fields[c + 1], r < n && c < n ? m->index(r, c).data().toString() : QString()) << r << " " << c;
    }
    delete table;
    delete w;
}

} // namespace tables_test

namespace tables_test {

QStringList CalculatorLines(THKLCalculatorWindow* c)
{
    QStringList lines;
    auto* list = c->findChild<QListWidget*>(QStringLiteral("listWidget"));
    for (int i = 0; list && i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

void TypeInto(QWidget* window, const char* field, const QString& text)
{
    auto* e = window->findChild<QLineEdit*>(QLatin1String(field));
    ASSERT_TRUE(e) << field;
    e->setText(text);
    emit e->textEdited(text);
}

TEST(TablesTest, SpacingAndAngleCalculatorListsEverySignCombination)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    // The menu shows the ampersand as a character, not as a mnemonic marker.
    const QAction* item = w->findChild<QAction*>(QStringLiteral("actionSpacing_Angle_Calculator"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(QKeySequence::mnemonic(item->text()).isEmpty());
    EXPECT_EQ(QString(item->text()).replace(QLatin1String("&&"), QLatin1String("&")),
              QStringLiteral("Spacing & Angle Calculator..."));
    ASSERT_TRUE(TriggerItem(w, "actionSpacing_Angle_Calculator"));
    THKLCalculatorWindow* c = OpenWindow<THKLCalculatorWindow>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Angle - Plane Calculator for ") + w->windowTitle());
    // (1 0 0) and (0 1 0) in the cubic cell: four right angles about [0 0 +-1].
    const QStringList right = {
        QStringLiteral(" [ 1, 0, 0]     [ 0, 1, 0]     90.00     [ 0, 0, 1]"),
        QStringLiteral(" [ 1, 0, 0]     [ 0,-1, 0]     90.00     [ 0, 0,-1]"),
        QStringLiteral(" [-1, 0, 0]     [ 0, 1, 0]     90.00     [ 0, 0,-1]"),
        QStringLiteral(" [-1, 0, 0]     [ 0,-1, 0]     90.00     [ 0, 0, 1]"),
    };
    EXPECT_EQ(CalculatorLines(c), right);
    EXPECT_EQ(c->findChild<QLineEdit*>(QStringLiteral("spacing1"))->text(), QStringLiteral("3.9050"));

    // Each heading stands over its column: P, Q, the angle and the zone axis
    // begin where the first line's brackets and angle are drawn.
    c->show();
    QApplication::processEvents();
    {
        auto* list = c->findChild<QListWidget*>(QStringLiteral("listWidget"));
        const QString line = list->item(0)->text();
        const int itemLeft = list->viewport()->mapTo(c, list->visualItemRect(list->item(0)).topLeft()).x();
        const QFontMetrics metrics(list->font());
        const qsizetype columns[4] = {line.indexOf(QLatin1Char('[')), line.indexOf(QLatin1Char('['), 5),
                                      line.indexOf(QLatin1String("90.00")), line.lastIndexOf(QLatin1Char('['))};
        for (int i = 0; i < 4; ++i) {
            auto* heading = c->findChild<QLabel*>(QStringLiteral("heading%1").arg(i + 1));
            ASSERT_TRUE(heading) << i;
            const int x = heading->mapTo(c, QPoint(0, 0)).x();
            // Within the view's few pixels of text margin.
            EXPECT_NEAR(x, itemLeft + metrics.horizontalAdvance(line.left(columns[i])), 4) << heading->text().toStdString();
        }
    }

    // (1 1 1) and (1 -1 0): 8 x 4 pairs, none parallel; in a cubic cell the angle
    // is that of the index vectors.
    TypeInto(c, "h1", QStringLiteral("1"));
    TypeInto(c, "k1", QStringLiteral("1"));
    TypeInto(c, "l1", QStringLiteral("1"));
    TypeInto(c, "h2", QStringLiteral("1"));
    // Typed key by key: the minus sign first stays in the field.
    auto* k2 = c->findChild<QLineEdit*>(QStringLiteral("k2"));
    k2->selectAll();
    QTest::keyClicks(k2, QStringLiteral("-1"));
    EXPECT_EQ(k2->text(), QStringLiteral("-1"));
    c->findChild<QPushButton*>(QStringLiteral("calculateAngles"))->click();
    ASSERT_EQ(c->Pairs().size(), 32u);
    for (const TReflectionPair& p : c->Pairs()) {
        const double dot = p.p[0] * p.q[0] + p.p[1] * p.q[1] + p.p[2] * p.q[2];
        EXPECT_NEAR(p.angle, std::acos(dot / (std::sqrt(3.0) * std::sqrt(2.0))) * 180.0 / M_PI, 1e-3);
        // The zone axis is perpendicular to both.
        EXPECT_EQ(p.zone[0] * p.p[0] + p.zone[1] * p.p[1] + p.zone[2] * p.p[2], 0.0);
        EXPECT_EQ(p.zone[0] * p.q[0] + p.zone[1] * p.q[1] + p.zone[2] * p.q[2], 0.0);
    }
    EXPECT_NEAR(c->findChild<QLineEdit*>(QStringLiteral("length1"))->text().toDouble(), std::sqrt(3.0) / 3.905, 1e-4);

    // (0 0 0) typed into reflection 1 has no spacing: its fields do not keep
    // those of (1 1 1), not even after a new cell; a typed index shows them again.
    for (const char* field : {"h1", "k1", "l1"}) {
        auto* e = c->findChild<QLineEdit*>(QLatin1String(field));
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("0"));
    }
    EXPECT_EQ(c->findChild<QLineEdit*>(QStringLiteral("length1"))->text(), QString());
    EXPECT_EQ(c->findChild<QLineEdit*>(QStringLiteral("spacing1"))->text(), QString());
    c->findChild<QPushButton*>(QStringLiteral("updateLattice"))->click();
    EXPECT_EQ(c->findChild<QLineEdit*>(QStringLiteral("spacing1"))->text(), QString());
    auto* l1 = c->findChild<QLineEdit*>(QStringLiteral("l1"));
    l1->selectAll();
    QTest::keyClicks(l1, QStringLiteral("2"));
    EXPECT_EQ(c->findChild<QLineEdit*>(QStringLiteral("spacing1"))->text(), QStringLiteral("1.9525"));
    TypeInto(c, "h1", QStringLiteral("1"));
    TypeInto(c, "k1", QStringLiteral("1"));
    TypeInto(c, "l1", QStringLiteral("1"));

    // A new cell changes the lengths at once, not the document's crystal.
    const double documentA = w->Document()->Crystal()->a;
    testsupport::AlertRecorder alerts;
    TypeInto(c, "axisA", QStringLiteral("abc"));
    c->findChild<QPushButton*>(QStringLiteral("updateLattice"))->click();
    EXPECT_EQ(alerts.Alerts().size(), 1);
    TypeInto(c, "axisA", QStringLiteral("5"));
    TypeInto(c, "axisB", QStringLiteral("5"));
    TypeInto(c, "axisC", QStringLiteral("5"));
    c->findChild<QPushButton*>(QStringLiteral("updateLattice"))->click();
    EXPECT_EQ(c->findChild<QLineEdit*>(QStringLiteral("spacing2"))->text(), QStringLiteral("3.5355"));
    EXPECT_EQ(w->Document()->Crystal()->a, documentA);
    delete c;
    delete w;
}

} // namespace tables_test

namespace tables_test {

TEST(TablesTest, SearchForAngleAsksAndListsThePairsOrSaysNothingMatched)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    const TAngleSearchSettings before = AngleSearchSettings();
    auto answer = [](const char* angle, const char* tolerance) {
        SetModalDialogHook([angle, tolerance](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Search for Reflections based on Angles"));
            d->findChild<QLineEdit*>(QStringLiteral("angle"))->setText(QLatin1String(angle));
            d->findChild<QLineEdit*>(QStringLiteral("angleToletanse"))->setText(QLatin1String(tolerance));
            d->accept();
            return d->result();
        });
    };

    // The first opening shows the program's initial settings; Cancel changes nothing.
    QStringList shown;
    SetModalDialogHook([&shown](QDialog* d) {
        for (const char* name : {"angle", "angleToletanse", "ratio", "ratioTolerance", "spacing1",
                                 "spacing1Tolerance", "spacing2", "spacing2Tolerance"})
            shown << d->findChild<QLineEdit*>(QLatin1String(name))->text();
        EXPECT_TRUE(d->findChild<QCheckBox*>(QStringLiteral("checkBox"))->isChecked());
        EXPECT_TRUE(d->findChild<QRadioButton*>(QStringLiteral("radioButton"))->isChecked());
        // The ampersand of "Use Angle & Ratio" is shown, not taken as a mnemonic.
        const QString ratio = d->findChild<QRadioButton*>(QStringLiteral("radioButton_2"))->text();
        EXPECT_TRUE(QKeySequence::mnemonic(ratio).isEmpty());
        EXPECT_EQ(QString(ratio).replace(QLatin1String("&&"), QLatin1String("&")), QStringLiteral("Use Angle & Ratio"));
        d->findChild<QRadioButton*>(QStringLiteral("radioButton_3"))->setChecked(true);
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(w, "actionSearch_For_angle"));
    EXPECT_EQ(shown.join(QLatin1Char(' ')), QStringLiteral("45.00 5.00 1.50 5.00 2.00 2.00 2.00 2.00"));
    EXPECT_EQ(AngleSearchSettings().searchMethod, 0);
    EXPECT_FALSE(OpenWindow<TFindReciprocalAngleTable>());

    answer("abc", "1");  // refused, the settings unchanged
    ASSERT_TRUE(TriggerItem(w, "actionSearch_For_angle"));
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Improper Value - \"abc\" - is not a number")});
    EXPECT_EQ(AngleSearchSettings().angle, before.angle);
    EXPECT_FALSE(OpenWindow<TFindReciprocalAngleTable>());
    alerts.Clear();

    answer("90", "0");  // a tolerance of 0 fails every pair
    ASSERT_TRUE(TriggerItem(w, "actionSearch_For_angle"));
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Failed to find a matching angle for the given data")});
    EXPECT_FALSE(OpenWindow<TFindReciprocalAngleTable>());
    alerts.Clear();

    answer("90", "1");
    ASSERT_TRUE(TriggerItem(w, "actionSearch_For_angle"));
    SetModalDialogHook({});
    TFindReciprocalAngleTable* table = OpenWindow<TFindReciprocalAngleTable>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Angle Search Result"));
    ASSERT_GT(table->RowCount(), 0);
    EXPECT_EQ(table->View()->model()->index(0, 0).data().toString(), QStringLiteral("90.00"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();

    const QString path = dir.filePath(QStringLiteral("pairs.txt"));
    QString error;
    ASSERT_TRUE(table->SaveAsText(path, error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines[0].startsWith("Reflection Pairs\tAngle [Deg.]"));
    EXPECT_EQ(lines.size(), table->RowCount() + 2);
    EXPECT_TRUE(lines[1].split('\t').value(1) == "90") << lines[1].toStdString();
    AngleSearchSettings() = before;
    delete table;
    delete w;
}

} // namespace tables_test
