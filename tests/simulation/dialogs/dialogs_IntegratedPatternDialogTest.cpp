// "Integrated Diffraction Pattern Options": the disk radius shown beside the disk size
// (size / lambda), one image size for both sides, and sizes the calculation cannot use
// refused with the record kept.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "simulation/dialogs/IntegratedPatternDialog.h"
#include "simulation/engine/variants/VariantRun.h"
#include "support/TestSupport.h"

TEST(IntegratedPatternDialog, DiskRadiusFollowsTheTypedSizeAndOneSizeSetsBothSides)
{
    TIntegratedPatternSettings s;
    s.thickness = 200;
    s.gMax = 3;
    s.divergence = 0.5f;
    TDiffractionPatternParameterDialog dialog(s, 0.0197f, nullptr);
    auto* radius = dialog.findChild<QLabel*>(QStringLiteral("diskRadius"));
    ASSERT_TRUE(radius);
    EXPECT_EQ(radius->text(), QStringLiteral("0.0254"));  // 0.5e-3 / 0.0197
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("thickness"))->text(), QStringLiteral("200"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("diskSize"))->text(), QStringLiteral("0.50"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("gMax"))->text(), QStringLiteral("3.00"));
    auto* size = dialog.findChild<QLineEdit*>(QStringLiteral("diskSize"));
    // Cleared first, or the typed characters would join the "0.50" already there. keyClicks then
    // sends real key events, so the field reports user edits as it does in use.
    size->clear();
    QTest::keyClicks(size, QStringLiteral("1.97"));
    // 1.97e-3 / 0.0197 = 0.1, shown without trailing zeros.
    EXPECT_EQ(radius->text(), QStringLiteral("0.1"));
    dialog.findChild<QLineEdit*>(QStringLiteral("imageSize"))->setText(QStringLiteral("256"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The one image size typed, 256, has to reach both sides of the record, which the dialog fills
    // on acceptance.
    EXPECT_EQ(s.width, 256);
    EXPECT_EQ(s.height, 256);
    EXPECT_FLOAT_EQ(s.divergence, 1.97f);
}

TEST(IntegratedPatternDialog, SizesTheCalculationCannotUseAreRefused)
{
    // The first entry spells out std::pair to give the list its element type; the other braces
    // convert to it. A row spoils one field of an otherwise valid record, so the single alert
    // belongs to that field.
    for (auto [field, text] : {std::pair{"gMax", "0"}, {"thickness", "-5"}, {"imageSize", "2"}, {"diskSize", "-1"}}) {
        TIntegratedPatternSettings s;
        s.thickness = 200;
        s.gMax = 3;
        s.divergence = 0.5f;
        TDiffractionPatternParameterDialog dialog(s, 0.0197f, nullptr);
        testsupport::AlertRecorder alerts;
        dialog.findChild<QLineEdit*>(QLatin1String(field))->setText(QLatin1String(text));
        dialog.accept();
        EXPECT_EQ(alerts.Alerts().size(), 1) << field;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << field;
        EXPECT_EQ(s.gMax, 3.0f);
        // The test does not set the width: 512 is what a new record holds, so the refused image
        // size 2 was not stored.
        EXPECT_EQ(s.width, 512);
    }
}
