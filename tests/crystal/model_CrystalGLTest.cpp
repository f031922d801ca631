// OpenGL rendering of a crystal into an offscreen framebuffer: spheres where
// the atoms are, none for a hidden atom, bonds in space filling only, the
// polyhedra blended over. Skipped where no OpenGL context can be made (run
// under a virtual X display with QT_QPA_PLATFORM=xcb to include it).
#include "crystal/model/AtomTypes.h"
#include "crystal/model/ReciprocalLatticeFactory.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QPainter>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <GL/gl.h>
#include <memory>
#include <vector>

namespace crystal_gl_test {

constexpr int kGLSize = 200;

class CrystalGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSurface.create();
        if (!fContext.create() || !fContext.makeCurrent(&fSurface))
            GTEST_SKIP() << "no OpenGL context on this platform";
        QOpenGLFunctions* f = fContext.functions();
        f->glGenFramebuffers(1, &fFbo);
        f->glBindFramebuffer(GL_FRAMEBUFFER, fFbo);
        f->glGenRenderbuffers(2, fBuffers);
        f->glBindRenderbuffer(GL_RENDERBUFFER, fBuffers[0]);
        f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kGLSize, kGLSize);
        f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fBuffers[0]);
        f->glBindRenderbuffer(GL_RENDERBUFFER, fBuffers[1]);
        f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kGLSize, kGLSize);
        f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fBuffers[1]);
        if (f->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            GTEST_SKIP() << "no framebuffer";
        glViewport(0, 0, kGLSize, kGLSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // 20 A across, looking down -z.
        glOrtho(-10, 10, -10, 10, -50, 50);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);

        LoadCovalentRadii();
        QString error;
        fCrystal = ReadStructureFileForDisplay(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/SrTiO3.at"), error);
        ASSERT_TRUE(fCrystal) << error.toStdString();
        fCrystal->SetNumberOfUnitCells(1, 1, 1);
        fCrystal->SetDisplayRect(QRect(0, 0, kGLSize, kGLSize));
        // Turned off the axes, so that the body centre is not behind an oxygen.
        fCrystal->RotateByMouse(40, 30, false);
        fCrystal->BuildModel();
    }
    void TearDown() override
    {
        if (fFbo) {
            fContext.functions()->glDeleteFramebuffers(1, &fFbo);
            fContext.functions()->glDeleteRenderbuffers(2, fBuffers);
        }
        fCrystal.reset();
        ResetElementTables();
    }

    std::vector<unsigned char> Render()
    {
        fCrystal->DrawGL(nullptr);
        std::vector<unsigned char> rgba(std::size_t(kGLSize * kGLSize * 4));
        glReadPixels(0, 0, kGLSize, kGLSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // The pixel where a block position lands (orthographic, 10 px per A).
    static const unsigned char* PixelAt(const std::vector<unsigned char>& rgba, const double v[3])
    {
        const int x = int(std::lround(kGLSize / 2 + v[0] * kGLSize / 20.0));
        const int y = int(std::lround(kGLSize / 2 + v[1] * kGLSize / 20.0));
        return &rgba[std::size_t((y * kGLSize + x) * 4)];
    }

    static int Lit(const std::vector<unsigned char>& rgba)
    {
        int n = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            n += rgba[i] + rgba[i + 1] + rgba[i + 2] > 0;
        return n;
    }

    QOffscreenSurface fSurface;
    QOpenGLContext fContext;
    GLuint fFbo = 0, fBuffers[2] = {0, 0};
    std::unique_ptr<TCrystal> fCrystal;
};

TEST_F(CrystalGL, SpheresWhereTheAtomsAreAndNoneForAHiddenOne)
{
    int ti = -1;
    for (int j = 0; j < fCrystal->projectedAtomCount; ++j)
        if (fCrystal->projectedAtoms[j].atom.atomicNumber == 22)
            ti = j;
    ASSERT_GE(ti, 0);
    double centre[3];
    fCrystal->ViewPosition(fCrystal->projectedAtoms[ti], centre);
    const std::vector<unsigned char> shown = Render();
    EXPECT_GT(Lit(shown), 500);
    // The Ti in the body centre shows its own colour (blue-grey) there.
    const unsigned char* p = PixelAt(shown, centre);
    EXPECT_GT(p[2], p[0]);

    fCrystal->projectedAtoms[ti].state = 5;
    const std::vector<unsigned char> hidden = Render();
    const unsigned char* q = PixelAt(hidden, centre);
    EXPECT_FALSE(q[0] == p[0] && q[1] == p[1] && q[2] == p[2]);
    EXPECT_LT(Lit(hidden), Lit(shown));
}

TEST_F(CrystalGL, BondsOnlyInSpaceFillingAndPolyhedraAddToThePicture)
{
    fCrystal->atomRadiusFactor = 0.2f;
    fCrystal->showBonds = true;
    fCrystal->modelStyle = 0;
    const int ballAndStick = Lit(Render());
    fCrystal->modelStyle = 2;
    fCrystal->atomRadiusFactor = 0.2f;
    const int spaceFilling = Lit(Render());
    EXPECT_GT(spaceFilling, ballAndStick);
    fCrystal->showBonds = false;
    fCrystal->modelStyle = 0;
    fCrystal->showPolyhedra = true;
    fCrystal->BuildCoordinationShapes();
    EXPECT_GT(Lit(Render()), ballAndStick);
}

TEST_F(CrystalGL, LabelsLandOnTheirAtomsAndArePaintedOverThePicture)
{
    fCrystal->drawLabels = true;
    fCrystal->drawOrigin = true;
    fCrystal->drawZoneAxis = true;
    int ti = -1, shownAtoms = 0;
    for (int j = 0; j < fCrystal->projectedAtomCount; ++j) {
        shownAtoms += fCrystal->projectedAtoms[j].state != 5;
        if (fCrystal->projectedAtoms[j].atom.atomicNumber == 22)
            ti = j;
    }
    ASSERT_GE(ti, 0);
    Render();
    const std::vector<TGLLabel>& labels = fCrystal->GLLabels();
    // Two per atom (shadow and text), three axis letters, the view direction.
    ASSERT_EQ(int(labels.size()), 2 * shownAtoms + 3 + 1);
    // The orthographic picture is 10 pixels per angstrom about the window's
    // centre, y down in window pixels.
    double centre[3];
    fCrystal->ViewPosition(fCrystal->projectedAtoms[ti], centre);
    const QPointF expected(kGLSize / 2 + centre[0] * 10, kGLSize / 2 - centre[1] * 10);
    const TGLLabel& text = labels[size_t(2 * ti + 1)];
    EXPECT_TRUE(text.text.startsWith(QStringLiteral("Ti"))) << text.text.toStdString();
    EXPECT_NEAR(text.at.x(), expected.x(), 0.5);
    EXPECT_NEAR(text.at.y(), expected.y(), 0.5);
    EXPECT_EQ(labels[size_t(2 * ti)].at, text.at + QPointF(2, 2));
    // 0.5 x 0.75 x 10 pixels would not be legible: the least size is taken.
    EXPECT_EQ(text.pixelSize, 8);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(labels[size_t(2 * shownAtoms + axis)].text, QString(QChar(u'A' + axis)));
    EXPECT_TRUE(labels.back().text.contains(QStringLiteral("rotX"))) << labels.back().text.toStdString();

    // Painted over a black picture, the white text lights pixels just above its baseline.
    QImage over(kGLSize, kGLSize, QImage::Format_RGB32);
    over.fill(Qt::black);
    QPainter painter(&over);
    fCrystal->DrawGLLabels(&painter);
    painter.end();
    int white = 0;
    for (int y = int(text.at.y()) - text.pixelSize; y <= int(text.at.y()); ++y)
        for (int x = int(text.at.x()); x < int(text.at.x()) + 2 * text.pixelSize; ++x)
            white += over.valid(x, y) && qGray(over.pixel(x, y)) > 200;
    EXPECT_GT(white, 0);

    // Without the flags nothing is collected.
    fCrystal->drawLabels = fCrystal->drawOrigin = fCrystal->drawZoneAxis = false;
    Render();
    EXPECT_TRUE(fCrystal->GLLabels().empty());
}

// The lattice views draw the crystal's reciprocal lattice into the GL picture,
// made on first need by the installed maker; the atom view does not.
TEST_F(CrystalGL, LatticeViewsDrawTheReciprocalLattice)
{
    struct DrawnLattice : TObject {
        explicit DrawnLattice(int& calls) : fCalls(calls) {}
        void DrawGL(QWidget*) override { ++fCalls; }
        int& fCalls;
    };
    int made = 0, drawn = 0;
    SetReciprocalLatticeFactory([&](TCrystal&) -> TObject* {
        ++made;
        return new DrawnLattice(drawn);
    });
    struct Row {
        int view;
        int drawnAfter;
        bool atoms;
    };
    const Row rows[] = {{0, 0, true}, {1, 1, false}, {2, 2, true}};
    for (const Row& r : rows) {
        ASSERT_TRUE(fCrystal->SetLatticeView(r.view)) << r.view;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); // the lattice view alone clears nothing
        const std::vector<unsigned char> picture = Render();
        EXPECT_EQ(drawn, r.drawnAfter) << "view " << r.view;
        EXPECT_EQ(Lit(picture) > 500, r.atoms) << "view " << r.view;
    }
    EXPECT_EQ(made, 1);
    fCrystal->SetLatticeView(0);
    SetReciprocalLatticeFactory({});
}

} // namespace crystal_gl_test
