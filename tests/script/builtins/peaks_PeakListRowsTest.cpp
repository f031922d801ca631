// Peak-list rows over shown images: merging every list of a window, the
// complex values printed at the peaks (computed here from the pixels), and
// the motif test of a volume's 3D peaks.
#include "BuiltinTestSupport.h"
#include "ShownImageSupport.h"
#include "peaks/TPeakList.h"
#include "stack/TArray3D.h"
#include <cmath>
#include <complex>
#include <gtest/gtest.h>

namespace peak_list_rows_test {

using builtin_test_support::RunBuiltinScript;

class PeakListRows : public shown_image_support::ShownImages {};

// Walks the braces from the back, so with each peak put at the head the list ends up in written
// order: {A, B} adds B, then A, and peak 0 is A. The list is returned as a raw pointer, and the
// callers hand it to AddDisplayObject.
TPeakList* ListOf(std::initializer_list<TPeak> peaks)
{
    auto* list = new TPeakList();
    for (auto it = std::rbegin(peaks); it != std::rend(peaks); ++it)
        list->AddPeak(&*it); // AddPeak puts each at the head
    return list;
}

TEST_F(PeakListRows, MergeJoinsEveryListOfTheWindow)
{
    testsupport::DisplayListHost* host = ShowTagged(1, std::make_unique<TImage>(32, 32, kPixelFloat32));
    // Two lists of different lengths give a merged count of 3 that neither list has by itself.
    host->AddDisplayObject(ListOf({TPeak(1, 2, 5), TPeak(3, 4, 6)}));
    host->AddDisplayObject(ListOf({TPeak(7, 8, 9)}));
    const auto run = RunBuiltinScript(QStringLiteral("mergepeaklists(T1)\nimage table := getpeaklist(T1)\n"), {"table"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Checked before the lookup by kind, so that the object found there can only be the merged
    // list.
    ASSERT_EQ(host->CountOf(TPeakList::kPeakListKind), 1);
    const auto* merged = dynamic_cast<TPeakList*>(host->FindDisplayObject(TPeakList::kPeakListKind));
    // Fatal on a mismatch, because the loop below reads peaks 0 to 2.
    ASSERT_EQ(merged->GetCount(), 3);
    // Oldest list first, each from its first peak.
    const double xs[] = {1, 3, 7};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(merged->GetPeak(i)->x, xs[i]);
    // Lists without peaks leave the window as it was.
    testsupport::DisplayListHost* empty = ShowTagged(2, std::make_unique<TImage>(8, 8, kPixelFloat32));
    // Two empty lists are needed: with one, the count would be the same whether or not a merge
    // took place.
    empty->AddDisplayObject(new TPeakList());
    empty->AddDisplayObject(new TPeakList());
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("mergepeaklists(T2)\n")).completed);
    EXPECT_EQ(empty->CountOf(TPeakList::kPeakListKind), 2);
    const builtin_test_support::TStopCase cases[] = {
        {"number n = 1\nmergepeaklists(n)", "First argument to MergePeakLists is not an image"},
        {"mergepeaklists()", "Wrong number of arguments to MergePeakLists(Image)"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// Expected rows are computed from the same z that fills the pixels. Amplitude depends only on x
// and phase only on y, so swapped coordinates would show: (3, 5) gives 4 and 1.25, (5, 3) would
// give 6 and 0.75.
TEST_F(PeakListRows, ComplexValuesAtThePeaksArePrinted)
{
    // z(x, y) = (x + 1) exp(i y / 4).
    auto wave = std::make_unique<TImage>(16, 16, kPixelComplex32);
    // The amplitude is at least 1, so every pixel has a defined phase. The rows used for the phase
    // checks, 3 and 5, give 0.75 and 1.25 radians, below pi, so std::arg returns them without
    // wrapping.
    auto z = [](int x, int y) { return std::polar(float(x + 1), y / 4.0f); };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // A complex pixel is two floats in a row, real part first.
            float* p = wave->GetArray()->At(x, y);
            p[0] = z(x, y).real();
            p[1] = z(x, y).imag();
        }
    testsupport::DisplayListHost* host = ShowTagged(1, std::move(wave));
    // The fractions tell rounding from truncation: 2.6 must become row 3 with phase 0.75, while
    // truncation would read row 2 with phase 0.5.
    TPeakList* list = ListOf({TPeak(3.2, 5.0, 1), TPeak(8.0, 2.6, 1)});
    host->AddDisplayObject(list);
    list->SetWindow(host); // as a window does when an object joins it
    const auto run = RunBuiltinScript(
        QStringLiteral("printpeakamplitudeandphase(T1)\nprintpeakrealandimaginary(T1)\nprintpeakrealandimaginary(T1, 1)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Rounded positions (3, 5) and (8, 3).
    const QString amplitudes = QString::asprintf("Num\tAmplitude\tPhase\n1\t%f\t%f\n2\t%f\t%f\n", double(std::abs(z(3, 5))),
                                                 double(std::arg(z(3, 5))), double(std::abs(z(8, 3))),
                                                 double(std::arg(z(8, 3))));
    EXPECT_TRUE(run.log.contains(amplitudes)) << run.log.toStdString();
    // Covers the header and the first peak only; the second peak's row is not compared here.
    const QString parts = QString::asprintf("Num\tReal\tImaginary\n1\t%f\t%f\n", double(z(3, 5).real()), double(z(3, 5).imag()));
    EXPECT_TRUE(run.log.contains(parts)) << run.log.toStdString();
    // Radius 1: the mean over the centre and its four neighbours.
    std::complex<float> sum = z(3, 5) + z(2, 5) + z(4, 5) + z(3, 4) + z(3, 6);
    // Five pixels lie within distance 1 of the centre; the diagonals, at about 1.41, do not. The
    // mean has amplitude of about 3.95 against 4 at the centre alone, so the row expected below
    // differs from the one printed without a radius.
    sum /= 5.0f;
    const QString disc = QString::asprintf("1\t%f\t%f\n", double(sum.real()), double(sum.imag()));
    EXPECT_TRUE(run.log.contains(disc)) << run.log.toStdString();

    // T2 is real and T3 is complex but has no peak list, so each one meets a different alert
    // below.
    ShowTagged(2, std::make_unique<TImage>(8, 8, kPixelFloat32));
    ShowTagged(3, std::make_unique<TImage>(8, 8, kPixelComplex32));
    // What the image lacks is shown in an alert; the run then stops.
    const struct {
        const char* script;
        // Compared for equality with the first alert, so it must be the whole text; the tag
        // appears there in lower case, t2 for T2.
        const char* alert;
    } alerted[] = {
        {"printpeakamplitudeandphase(T2)", "The Image t2 is not complex"},
        {"printpeakrealandimaginary(T3)", "The Image t3 does not contain a peak list"},
        {"compleximage e\nprintpeakrealandimaginary(e)", "The Image e does not exist"},
        {"printpeakamplitudeandphase(conjugate(T1))", "Argument arg to PrintPeakAmplitudeAndPhase is not an image variable"},
    };
    for (const auto& c : alerted) {
        const auto stopped = RunBuiltinScript(QString::fromLatin1(c.script));
        EXPECT_FALSE(stopped.completed) << c.script;
        // Fatal, since both entries are indexed next: the specific message comes first, the
        // general script error second.
        ASSERT_EQ(stopped.alerts.size(), 2) << c.script << " -> " << stopped.FirstAlert().toStdString();
        EXPECT_EQ(stopped.alerts[0], QLatin1String(c.alert));
        EXPECT_TRUE(stopped.alerts[1].contains(QStringLiteral("Script Execution Error")));
    }
    const builtin_test_support::TStopCase cases[] = {
        {"number n = 1\nprintpeakrealandimaginary(n)", "Argument n to PrintPeakRealAndImaginary is not  a complex image"},
        {"printpeakamplitudeandphase()", "Wrong number of arguments to PrintPeakAmplitudeAndPhase(Image)"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// Both peaks share y = 10 and differ in x and section, so the x of the surviving peak tells which
// one was kept.
TEST_F(PeakListRows, MotifKeepsThePeaksOnMatchingPatches)
{
    // A zero-mean spot (1 with -1/8 around it) at (10, 10) of section 0 and a
    // flat section 1: the patch under the first peak correlates fully with a
    // motif of the same spot, the flat one not at all.
    auto spot = [](int dx, int dy) { return dx == 0 && dy == 0 ? 1.0f : std::abs(dx) <= 1 && std::abs(dy) <= 1 ? -0.125f : 0.0f; };
    auto volume = std::make_unique<TImage3D>(24, 24, 2, nullptr, kPixelFloat32, 90.0f, false);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                *volume->GetData()->At(x, y, z) = z == 0 ? spot(x - 10, y - 10) : 0.5f;
    auto* peaks = new TListArray<TPeak3D>;
    // Each pair is x and section: (10, 10) on the spot of section 0, and (16, 10) in the flat
    // section 1.
    for (auto [x, z] : {std::pair{10.0, 0.0}, {16.0, 1.0}}) {
        auto* p = new TPeak3D;
        p->x = x;
        p->y = 10.0;
        p->z = z;
        peaks->Append(p);
    }
    volume->SetPeakList(peaks);
    TImage3D* tagged = TagVolume(1, std::move(volume));
    // The loop writes -0.125 to all nine inner pixels, centre included, so the 1 at (2, 2) has to
    // be set afterwards. The sum is 1 - 8 * 0.125 = 0, and the spot sits in the middle of the 5 by
    // 5 motif.
    const auto run = RunBuiltinScript(
        QStringLiteral("image motif(5, 5) = 0\nnumber i\nnumber j\nfor (i = 1; i <= 3; i++) for (j = 1; j <= 3; j++) "
                       "setpixel(motif, i, j, -0.125)\nsetpixel(motif, 2, 2, 1)\n"
                       "thresholdpeakswithmotif(T1, motif, \"x\")\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_TRUE(tagged->GetPeakList());
    ASSERT_EQ(tagged->GetPeakList()->GetCount(), 1);
    EXPECT_EQ(tagged->GetPeakList()->GetItem(0)->x, 10.0);
    // The scripts call thresholdpeakswithmotif, but the expected messages name
    // ThresholdPeaksUsingPeakMotif.
    const builtin_test_support::TStopCase cases[] = {
        {"image a(4, 4) = 0\nimage m(3, 3) = 1\nthresholdpeakswithmotif(a, m)", "Argument a to ThresholdPeaksUsingPeakMotif is not a 3D Image"},
        {"number n = 1\nthresholdpeakswithmotif(T1, n)", "Second Argument n to ThresholdPeaksUsingPeakMotif is not an Image"},
        {"image m(3, 3) = 1\nthresholdpeakswithmotif(T1, m)", "ThresholdPeaksUsingPeakMotif: "},
    };
    builtin_test_support::ExpectScriptsStop(cases);

    // A volume without peaks: nothing happens and the script goes on.
    TImage3D* bare = TagVolume(2, std::make_unique<TImage3D>(24, 24, 2, nullptr, kPixelFloat32, 90.0f, false));
    // The variable after is assigned behind the call, so reading 7 from it shows that the call
    // returned normally.
    const auto none = RunBuiltinScript(QStringLiteral("image m(5, 5) = 0\nsetpixel(m, 2, 2, 1)\n"
                                                      "thresholdpeakswithmotif(T2, m)\nnumber after = 7\n"),
                                       {"after"});
    ASSERT_TRUE(none.completed) << none.FirstAlert().toStdString();
    EXPECT_TRUE(none.FirstAlert().isEmpty());
    EXPECT_FLOAT_EQ(none.Number("after"), 7.0f) << "the script went on";
    // The volume was never given a list, and the call must not attach an empty one.
    EXPECT_EQ(bare->GetPeakList(), nullptr);
}

} // namespace peak_list_rows_test
