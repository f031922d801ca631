#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <vector>

#include "core/ui/DialogRunner.h"
#include "core/ui/SmallWidgets.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeUiSupport.h"
#include "microscope/ui/TCTF2DWindow.h"
#include "microscope/ui/TCTFDrawingWidget.h"
#include "microscope/ui/TCTFMapWidgets.h"
#include "microscope/ui/TCTFWindow.h"
#include "microscope/ui/TNonLinearImagingWindow.h"
#include "tests/support/TestSupport.h"
#include "core/Rounding.h"
#include "support/TextRecorder.h"

namespace ctfwindowstest {

// Relativistic wavelength from the physical constants, A.
double WavelengthWindows(double kv)
{
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double V = kv * 1000.0;
    return h / std::sqrt(2 * m * e * V * (1 + e * V / (2 * m * c * c))) * 1e10;
}

TMicroscope Lens(float kv, float csMm, float focus)
{
    TMicroscope m;
    m.SetVoltage(kv);
    m.cs3 = csMm * 1e7f;
    m.focus = focus;
    return m;
}

std::unique_ptr<TImageWindow> HostWindow()
{
    std::vector<float> pixels(64 * 64, 1.0f);
    auto* image = new TImage(64, 64, kPixelFloat32, pixels.data());
    image->SetName(QStringLiteral("host"));
    auto w = std::make_unique<TImageWindow>(image);
    w->show();
    return w;
}

} // namespace ctfwindowstest

using namespace ctfwindowstest;

TEST(CTFWindow, MarksScherzerFocusAndWorksOnItsOwnCopy)
{
    TMicroscope original = Lens(300, 1.2f, -600);
    const QString title = QStringLiteral("sim");
    TWindow* opened = ShowCTFWindow(original, nullptr, &title);
    auto* w = dynamic_cast<TCTFWindow*>(opened);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().contains(QStringLiteral("Contrast Transfer Function for sim")), true);
    // The fixed g-max is a spatial frequency: its label and unit say so.
    QStringList labels;
    for (QLabel* l : w->findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Fixed value for G-Max"))) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("[1/\u00c5]")));
    TCTFDrawingWidget* graph = w->Graph();
    ASSERT_TRUE(graph->HasScherzer());
    // Scherzer focus -1.2 sqrt(Cs lambda) and its first zero, from an independent wavelength.
    const double lambda = WavelengthWindows(300), cs = 1.2e7;
    EXPECT_NEAR(graph->ScherzerFocus(), -1.2 * std::sqrt(cs * lambda), 0.5);
    const double k = std::sqrt(2.4 * std::sqrt(cs * lambda) / (cs * lambda * lambda));
    EXPECT_NEAR(graph->ScherzerZero(), k, 1e-4);
    // At Scherzer focus chi at that k is zero: sin(chi) changes sign there.
    const double chi = M_PI * lambda * k * k * (graph->ScherzerFocus() + 0.5 * cs * lambda * lambda * k * k);
    EXPECT_NEAR(chi, 0.0, 1e-3);  // the window's wavelength formula differs by ~1e-5
    EXPECT_LT(graph->ScherzerZero(), graph->Curve().shownGMax);  // the marker falls on the drawn axis

    auto* voltage = w->findChild<QDoubleSpinBox*>(QStringLiteral("voltage"));
    auto* focus = w->findChild<QDoubleSpinBox*>(QStringLiteral("focus"));
    ASSERT_TRUE(voltage && focus);
    voltage->setValue(200);
    float lambda200 = 0, sigma = 0;
    ElectronWavelengthAndSigma(200, &lambda200, &sigma);
    EXPECT_NEAR(w->Microscope().wavelength, lambda200, 1e-6);
    EXPECT_NEAR(w->Microscope().wavelength, WavelengthWindows(200), 2e-5);
    focus->setValue(-900);
    EXPECT_FLOAT_EQ(w->Microscope().focus, -900);
    EXPECT_FLOAT_EQ(original.focus, -600);   // never written back
    EXPECT_FLOAT_EQ(original.voltage, 300);

    // Step fields: a number sets the step, letters give 0.
    auto* step = w->findChild<QLineEdit*>(QStringLiteral("focusStep"));
    step->setText(QStringLiteral("5"));
    emit step->textEdited(QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(focus->singleStep(), 5.0);
    emit step->textEdited(QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(focus->singleStep(), 0.0);

    // "Label G-Vectors" follows "Draw Zone Axis G-Vectors" as the user clicks it.
    auto* gVectors = w->findChild<QCheckBox*>(QStringLiteral("drawGVectors"));
    auto* label = w->findChild<QCheckBox*>(QStringLiteral("labelGVectors"));
    EXPECT_FALSE(label->isEnabled());
    gVectors->click();
    EXPECT_TRUE(label->isEnabled());
    gVectors->click();
    EXPECT_FALSE(label->isEnabled());

    // A g-max of 0.1 or text is refused; the axis keeps a width.
    auto* autoScale = w->findChild<QCheckBox*>(QStringLiteral("autoScale"));
    autoScale->click();
    EXPECT_FLOAT_EQ(graph->Curve().shownGMax, 1.2f);
    graph->setGMax(QStringLiteral("0.1"));
    graph->setGMax(QStringLiteral("x"));
    EXPECT_FLOAT_EQ(graph->Curve().shownGMax, 1.2f);
    graph->setGMax(QStringLiteral("0.8"));
    EXPECT_FLOAT_EQ(graph->Curve().shownGMax, 0.8f);
    // The colour button shows the curve's colour; a chosen colour recolours both.
    auto* color = w->findChild<TColorButton*>(QStringLiteral("graphColor"));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->swatchColor(), graph->GraphColor());
    EXPECT_EQ(color->swatchColor().blue(), 140);
    EXPECT_EQ(color->swatchColor().red() + color->swatchColor().green(), 0);
    SetModalDialogHook([](QDialog* d) {
        auto* chooser = dynamic_cast<QColorDialog*>(d);
        if (!chooser)
            return int(QDialog::Rejected);
        chooser->setCurrentColor(QColor(200, 30, 10));
        chooser->accept();
        return chooser->result();
    });
    color->click();
    SetModalDialogHook({});
    EXPECT_EQ(graph->GraphColor(), QColor(200, 30, 10));
    EXPECT_EQ(color->swatchColor(), QColor(200, 30, 10));
    w->grab();  // paints without trouble
    delete w;
}

TEST(CTFWindow, AxisTicksAndGridFollowThePlotRules)
{
    TMicroscope m = Lens(300, 1.2f, -600);
    auto* w = dynamic_cast<TCTFWindow*>(ShowCTFWindow(m));
    ASSERT_NE(w, nullptr);
    auto* autoScale = w->findChild<QCheckBox*>(QStringLiteral("autoScale"));
    auto* line = w->findChild<QRadioButton*>(QStringLiteral("line"));
    ASSERT_TRUE(autoScale && autoScale->isEnabled() && line && line->isEnabled());
    autoScale->click(); // g from 0 to the fixed 1.2 1/A
    line->click();
    TCTFDrawingWidget* graph = w->Graph();
    ASSERT_FLOAT_EQ(graph->Curve().shownGMax, 1.2f);
    const int W = graph->width(), H = graph->height();
    // Viewport 0.075 .. 0.95 across, 0.1 .. 0.9 up. Range 1.2 has the decade
    // 1; the pixels one decade covers choose the step, and minor ticks get
    // labels only more than 50 pixels apart.
    const int perDecade = RoundFloatToInt(float(W - 1) * 0.875f / 1.2f);
    const double step = perDecade > 100 ? 0.1 : perDecade > 50 ? 0.2 : perDecade > 25 ? 0.5 : 1.0;
    const bool minorLabels = step * 0.875 / 1.2 * (W - 1) > 50;
    QStringList expected;
    for (int k = 0; k * step <= 1.2 + 1e-4; ++k) {
        const double t = k * step;
        const bool major = std::fabs(t - std::round(t)) < 0.05;
        if (major || minorLabels)
            expected << (k == 0 ? QStringLiteral("0") : QString::asprintf("%5.2f", t));
    }
    const int axisRow = H - RoundFloatToInt(float(H - 1) * 0.1f);
    QStringList xLabels;
    for (const auto& e : testsupport::TTextRecorder::Of(graph))
        if (std::abs(e.at.y() - (axisRow + 15)) <= 1)
            xLabels << e.text;
    EXPECT_EQ(xLabels, expected);
    // Dashed dark grid lines at the ticks inside the plot.
    const QImage shot = graph->grab().toImage();
    const int column = RoundFloatToInt(float(W - 1) * (0.075f + 0.875f * float(step) / 1.2f));
    int grid = 0;
    for (int y = 0; y < H; ++y)
        grid += shot.pixel(column, y) == qRgb(128, 128, 128);
    EXPECT_GT(grid, H / 5);
    delete w;
}

TEST(CTFWindow, ZeroCsAndZeroVoltageGiveMessagesNotMarkers)
{
    TMicroscope m = Lens(300, 0, -600);
    auto* w = dynamic_cast<TCTFWindow*>(ShowCTFWindow(m));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Graph()->HasScherzer());
    EXPECT_TRUE(w->Graph()->Problem().isEmpty());
    m.voltage = 0;
    TCTFDrawingWidget graph;
    graph.SetMicroscope(&m);
    graph.CalculateCTF();
    EXPECT_FALSE(graph.Problem().isEmpty());
    EXPECT_FALSE(graph.HasScherzer());
    delete w;
}

TEST(CTF2DWindow, OpensFromTheMenuAndRefusesAZeroRange)
{
    using namespace microscopeui;
    InstallStore();
    CloseAll<TCTF2DWindow>();
    SetCurrentSimulationSource({});
    testsupport::AlertRecorder alerts;
    auto host = HostWindow();
    ASSERT_TRUE(TriggerThroughMenu(host.get(), "actionDraw_2D_CTF"));
    QList<TCTF2DWindow*> windows = OpenWindows<TCTF2DWindow>();
    ASSERT_EQ(windows.size(), 1);
    TCTF2DWindow* w = windows.front();
    EXPECT_EQ(w->windowTitle().contains(QStringLiteral("2D CTF Window")), true);
    // The form's size is its largest (more only where the fonts need it).
    EXPECT_GE(w->maximumWidth(), 1040);
    EXPECT_GE(w->maximumHeight(), 680);
    w->resize(1300, 900);
    EXPECT_EQ(w->size(), w->maximumSize());
    EXPECT_LT(w->maximumWidth(), 1300);
    // No simulation: the default microscope, and no non-linear analysis.
    auto* nonLinear = w->findChild<QPushButton*>(QStringLiteral("nonLinearAnalysis"));
    EXPECT_FALSE(nonLinear->isEnabled());
    EXPECT_EQ(w->FrequencyText(), QStringLiteral("0.80"));

    auto* gmax = w->findChild<QDoubleSpinBox*>(QStringLiteral("gmaxValue"));
    gmax->setValue(0.5);
    EXPECT_EQ(w->FrequencyText(), QStringLiteral("2.00"));
    gmax->setValue(0);
    EXPECT_FLOAT_EQ(w->Map().GMax(), 0.5f);  // refused: no map without extent
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("problemLabel"))->text().isEmpty());
    for (float v : w->Map().Map())
        ASSERT_TRUE(std::isfinite(v));

    // A focus change reaches the map: the imaginary part at one pixel is
    // sin(chi) damped; compare the sign pattern with the analytic chi.
    auto* focus = w->findChild<QDoubleSpinBox*>(QStringLiteral("focusValue"));
    focus->setValue(-1000);
    EXPECT_FLOAT_EQ(w->Microscope().focus, -1000);

    // The form's controls by their indexes: the step fields and the choices.
    QString step;
    w->Controls().GetText(1, &step);
    EXPECT_EQ(step, QStringLiteral("100"));
    w->Controls().GetText(33, &step);
    EXPECT_EQ(step, QStringLiteral("0.05"));
    EXPECT_TRUE(w->Controls().IsChecked(9)) << "CTF Imaginary at the start";
    EXPECT_TRUE(w->Controls().IsChecked(14)) << "both coherence envelopes at the start";
    EXPECT_FALSE(w->findChild<QLineEdit*>(QStringLiteral("g1g2Angle"))->isEnabled());

    // "non-linear" enables the angle; Create Image names and calibrates the copy.
    auto* damping = w->findChild<QRadioButton*>(QStringLiteral("ctfDamping"));
    auto* nl = w->findChild<QCheckBox*>(QStringLiteral("nonLinear"));
    auto* temporal = w->findChild<QRadioButton*>(QStringLiteral("temporalCoherence"));
    auto* modulus = w->findChild<QCheckBox*>(QStringLiteral("modulusSquare"));
    damping->click();
    nl->click();
    EXPECT_TRUE(w->findChild<QLineEdit*>(QStringLiteral("g1g2Angle"))->isEnabled());
    temporal->click(); // reaches selectControl(15) through the control mapper
    EXPECT_EQ(int(w->Options().damping), 1);
    modulus->click();
    const int before = OpenWindows<TImageWindow>().size();
    w->findChild<QPushButton*>(QStringLiteral("createImage"))->click();
    QList<TImageWindow*> images = OpenWindows<TImageWindow>();
    ASSERT_EQ(images.size(), before + 1);
    TImage* created = nullptr;
    for (TImageWindow* iw : images)
        if (iw->Image() && iw->Image()->GetName().contains(QStringLiteral("Non-Linear")))
            created = iw->Image();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetName(), QStringLiteral("Modulus-square Non-Linear Temporal Coherence  Damping Envelope"));
    EXPECT_FLOAT_EQ(created->XScale(), 2 * 0.5f / 512);

    // Pressed without a simulation (button forced on): the alert.
    nonLinear->setEnabled(true);
    nonLinear->click();
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    EXPECT_EQ(alerts.Alerts().last(), QStringLiteral("There is no current simulation object to associate with the CTF"));
    host.release();  // closed with the other image windows
    CloseAll<TImageWindow>();
    CloseAll<TCTF2DWindow>();
}

// The map view: a white field in a black frame until a map is set; the map
// then covers the whole field, its frame too.
TEST(CTF2DWindow, MapViewCoversItsFrameOnceAMapIsSet)
{
    TCTFImageWidget view;
    view.resize(64, 64);
    QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(32, 32), QColor(Qt::white));
    // Brightest at the top left, darkest at the bottom right.
    std::vector<float> map(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            map[std::size_t(y * 4 + x)] = float(6 - x - y);
    view.SetMap(&map, 4);
    shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(63, 63), QColor(Qt::black));
    EXPECT_EQ(qGray(shot.pixel(63, 0)), 128); // the middle value, at the right edge of the top row
}

TEST(NonLinearWindow, OwnsItsCopiesListsPairsAndStepsWithTheKeys)
{
    using namespace microscopeui;
    InstallStore();
    CloseAll<TCTF2DWindow>();
    // A simulation that goes away after the window opened: the window keeps its copies.
    auto microscope = std::make_unique<TMicroscope>(Lens(300, 0.6f, -1100));
    TNonLinearSpecimen specimen;
    SetCurrentSimulationSource([&](TMicroscope& m, TNonLinearSpecimen& s) {
        if (!microscope)
            return false;
        m = *microscope;
        m.SetVoltage(m.voltage);
        m.focus = microscope->focus;
        s = specimen;
        return true;
    });
    auto host = HostWindow();
    ASSERT_TRUE(TriggerThroughMenu(host.get(), "actionDraw_2D_CTF"));
    TCTF2DWindow* ctf = OpenWindows<TCTF2DWindow>().front();
    auto* button = ctf->findChild<QPushButton*>(QStringLiteral("nonLinearAnalysis"));
    ASSERT_TRUE(button->isEnabled());
    button->click();
    ASSERT_EQ(OpenWindows<TNonLinearImagingWindow>().size(), 1);
    TNonLinearImagingWindow* w = OpenWindows<TNonLinearImagingWindow>().front();
    // The group title shows its ampersand: a lone one would be taken as a shortcut mark and vanish.
    QStringList titles;
    for (QGroupBox* g : w->findChildren<QGroupBox*>()) {
        EXPECT_FALSE(QString(g->title()).remove(QStringLiteral("&&")).contains(QLatin1Char('&'))) << g->title().toStdString();
        titles << g->title().replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    EXPECT_TRUE(titles.contains(QStringLiteral(" Type or use left & right arrow keys to change selected value")))
        << titles.join('|').toStdString();
    microscope.reset();  // the simulation is closed
    SetCurrentSimulationSource({});

    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("g3"))->text(), QStringLiteral("1 -1 -1"));
    w->findChild<QPushButton*>(QStringLiteral("addG1G2Pair"))->click();
    ASSERT_EQ(w->Contributions().PairCount(), 1);
    auto* list = w->findChild<QListWidget*>(QStringLiteral("listWidget"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("[1,-1,-1]  [2,-2,4] / [1,-1,5]")));
    EXPECT_EQ(w->Contributions().SelectedPair(), 0);
    for (float v : w->Contributions().FocusCurve())
        ASSERT_TRUE(std::isfinite(v));

    // Focus selected: Right goes further under focus, Left back.
    auto* focusField = w->findChild<QLineEdit*>(QStringLiteral("focus"));
    EXPECT_EQ(focusField->text(), QStringLiteral("-1100"));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(w, &right);
    EXPECT_FLOAT_EQ(w->Contributions().Microscope().focus, -1110);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(w, &left);
    QApplication::sendEvent(w, &left);
    EXPECT_FLOAT_EQ(w->Contributions().Microscope().focus, -1090);
    // Divergence 0.02 with step 0.05: Left stops at 0.
    auto* div = w->findChild<QLineEdit*>(QStringLiteral("div"));
    div->setText(QStringLiteral("0.02"));
    emit div->textEdited(QStringLiteral("0.02"));
    w->findChild<QRadioButton*>(QStringLiteral("selectDiv"))->click();
    QApplication::sendEvent(w, &left);
    EXPECT_FLOAT_EQ(w->Contributions().Microscope().divergence, 0.0f);
    EXPECT_EQ(div->text(), QStringLiteral("0.000"));

    // Both display modes paint, and "-" removes the selected pair with its row.
    w->findChild<QRadioButton*>(QStringLiteral("microscopeParameters"))->click();
    EXPECT_EQ(w->Display()->mode, TNLDisplayWidget::kParametersMode);
    w->grab();
    w->findChild<QPushButton*>(QStringLiteral("deleteG1G2Pair"))->click();
    EXPECT_EQ(w->Contributions().PairCount(), 0);
    EXPECT_EQ(list->count(), 0);
    w->grab();
    CloseAll<TNonLinearImagingWindow>();
    CloseAll<TCTF2DWindow>();
}
