// The focal-series run dialogs as a user fills them: a numbered series is
// verified and its focus values made, the optics go to the run and to the
// default microscope only when asked, and counts the run cannot hold are
// refused by name before anything changes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "simulation/dialogs/ReconstructionRunDialogs.h"
#include "support/TestSupport.h"

namespace {

void RunDialogTouch(const QTemporaryDir& dir, int count)
{
    for (int i = 1; i <= count; ++i) {
        QFile f(QDir(dir.path()).filePath(QStringLiteral("series_%1.dat").arg(i, 3, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
}

bool RunDialogPressOK(TReconstructionRunDialog& d, const std::vector<std::pair<const char*, QString>>& edits,
                      bool asDefault = false)
{
    for (const auto& [name, text] : edits)
        d.findChild<QLineEdit*>(QLatin1String(name))->setText(text);
    d.findChild<QCheckBox*>(QStringLiteral("setDefaultMicroscope"))->setChecked(asDefault);
    d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    return d.result() == QDialog::Accepted;
}

} // namespace

TEST(ReconstructionRunDialogs, SeriesVerifiedFocusMadeAndDefaultMicroscopeLeftAlone)
{
    QTemporaryDir dir;
    RunDialogTouch(dir, 3);
    for (const bool gs : {true, false}) {
        TReconstructionRun run;
        TMicroscope fallback;
        const float oldCs = fallback.cs3, oldDivergence = fallback.divergence;
        testsupport::AlertRecorder alerts;
        TReconstructionRunDialog d(run, &fallback, gs, nullptr);
        d.SetSeriesFirstFile(QDir(dir.path()).filePath(QStringLiteral("series_001.dat")));
        EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("baseName"))->text(), QStringLiteral("series_"));
        ASSERT_TRUE(RunDialogPressOK(d, {{"numImages", "3"}, {"increment", "1"}, {"startingFocus", "-2400"},
                                         {"focusStep", "20"}, {"cs", "1.2"}, {"divergence", "0.5"}}))
            << alerts.Alerts().join('\n').toStdString();
        EXPECT_EQ(run.series.focus, (std::vector<float>{-2400, -2380, -2360}));
        EXPECT_EQ(run.series.numberWidth, 3);
        EXPECT_FLOAT_EQ(run.microscope.cs3, 1.2e7f);
        EXPECT_FLOAT_EQ(run.microscope.divergence, 5e-4f);
        EXPECT_FLOAT_EQ(fallback.cs3, oldCs) << "not asked: the default microscope stays";
        EXPECT_FLOAT_EQ(fallback.divergence, oldDivergence);

        TReconstructionRunDialog again(run, &fallback, gs, nullptr);
        ASSERT_TRUE(RunDialogPressOK(again, {{"cs", "1.2"}, {"divergence", "0.5"}}, true));
        EXPECT_FLOAT_EQ(fallback.cs3, 1.2e7f);
        EXPECT_FLOAT_EQ(fallback.divergence, 5e-4f);
    }
}

TEST(ReconstructionRunDialogs, CountsAndSeriesTheRunCannotUseAreRefused)
{
    QTemporaryDir dir;
    RunDialogTouch(dir, 3);
    struct TCase {
        std::vector<std::pair<const char*, QString>> edits;
        const char* named;
    };
    const TCase cases[] = {
        {{{"numImages", "0"}}, "Number of Images"},
        {{{"numImages", "-2"}}, "Number of Images"},
        {{{"numImages", "40000"}}, "Number of Images"},
        {{{"numImages", "lots"}}, "Number of Images"},
        {{{"numImages", "5"}}, "The last file series_005.dat"},
        {{{"increment", "0"}}, "Increment"},
        {{{"sampling", "0"}}, "Sampling"},
        {{{"cs", "x"}}, "Cs"},
    };
    for (const TCase& c : cases) {
        TReconstructionRun run;
        run.series.numImages = 2;
        run.series.focus = run.series.nominalFocus = {-10, -20};
        testsupport::AlertRecorder alerts;
        TReconstructionRunDialog d(run, nullptr, true, nullptr);
        d.SetSeriesFirstFile(QDir(dir.path()).filePath(QStringLiteral("series_001.dat")));
        std::vector<std::pair<const char*, QString>> edits = {{"numImages", "3"}, {"increment", "1"}};
        edits.insert(edits.end(), c.edits.begin(), c.edits.end());
        EXPECT_FALSE(RunDialogPressOK(d, edits)) << c.named;
        ASSERT_FALSE(alerts.Alerts().isEmpty()) << c.named;
        EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String(c.named))) << alerts.Alerts().first().toStdString();
        EXPECT_EQ(run.series.focus, (std::vector<float>{-10, -20})) << "a refused OK changes nothing";
    }
}
