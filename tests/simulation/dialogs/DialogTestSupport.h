/*
 * Takes a dialog test through three stages: a document is opened from text written to a temporary
 * file, a dialog is driven through the object names of its widgets, and the document is compared
 * with its earlier self. Child does the lookup for Type, Text and Click, so a wrong name is
 * reported there and the caller then leaves the dialog alone. Snapshot::Of copies values out of
 * the document, so a snapshot taken before the dialog is built keeps the old values, and
 * ExpectSame sets two of them side by side. PressOk reports whether the dialog accepted, which
 * separates a refusal from a stored change.
 */
#pragma once
// Shared by the simulation dialog tests: documents opened from small ".at" texts,
// typing into a dialog's fields as the user does (the field's textEdited signal
// fires), pressing OK, and a snapshot of everything a dialog may change.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

#include "crystal/model/TCrystal.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

namespace dialogtest {

// Cubic, a = 3.6 A, one atom: along [001] the repeat distance is 3.6 A.
inline const char* kCubic36 = "Cubic test cell\n"
                              "221\n"
                              "3.600000 3.600000 3.600000 90.000000 90.000000 90.000000\n"
                              "2.000000 0\n"
                              "0 0 1\n"
                              "1 2 0 0 0\n"
                              "1 1\n"
                              "1 Cu 0.000000 0.000000 0.000000 0.500000 1.000000\n"
                              "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 "
                              "0.00 0.010000\n"
                              "300.000000\n"
                              "0.000000 0.000000\n"
                              "100.000000\n"
                              "NO\n"
                              "-600.000000\n"
                              "2.000000 0.000000\n"
                              " 0.000000 0.000000 0.000000 0.000000\n"
                              "x,y,z\n";

// A cubic cell with three elements. The first number of "3 3" matches the three atom rows below
// it, so adding or removing a row means changing that number too.
inline const char* kSrTiO3 = "SrTiO3 perovskite\n"
                             "221\n"
                             "3.905000 3.905000 3.905000 90.000000 90.000000 90.000000\n"
                             "2.000000 0\n"
                             "0 0 1\n"
                             "1 1 0 0 0\n"
                             "3 3\n"
                             "1 Sr 0.000000 0.000000 0.000000 0.500000 1.000000\n"
                             "2 Ti 0.500000 0.500000 0.500000 0.400000 1.000000\n"
                             "3 O 0.500000 0.500000 0.000000 0.600000 1.000000\n"
                             "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 "
                             "0.00 0.010000\n"
                             "300.000000\n"
                             "0.000000 0.000000\n"
                             "100.000000\n"
                             "NO\n"
                             "-600.000000\n"
                             "2.000000 0.000000\n"
                             " 0.000000 0.000000 0.000000 0.000000\n"
                             "x,y,z\n";

// Hexagonal axes (gamma = 120), zone given in four indices.
inline const char* kGaN = "GaN wurtzite\n"
                          "186-h\n"
                          "3.189000 3.189000 5.185000 90.000000 90.000000 120.000000\n"
                          "2.000000 0\n"
                          "1 0 0 0\n"
                          "1 1 0 0 0\n"
                          "2 2\n"
                          "1 Ga 0.333333 0.666667 0.000000 0.300000 1.000000\n"
                          "2 N 0.333333 0.666667 0.377000 0.400000 1.000000\n"
                          "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 "
                          "0.00 0.010000\n"
                          "300.000000\n"
                          "0.000000 0.000000\n"
                          "100.000000\n"
                          "NO\n"
                          "-600.000000\n"
                          "2.000000 0.000000\n"
                          " 0.000000 0.000000 0.000000 0.000000\n"
                          "x,y,z\n";

// Holds the temporary folder the documents are read from. QTemporaryDir deletes the folder with
// this object, so declare it before the documents it opens.
class Documents {
public:
    // A second call with the same name overwrites the first file, so a test needing two files at
    // once has to pass different names. Null comes back without a failed expectation when the file
    // cannot be written, and with one when the document does not open.
    std::unique_ptr<TSimulationDocument> Open(const char* text, const char* name = "test.at")
    {
        const QString path = fDir.filePath(QLatin1String(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write(text);
        // Closing flushes the buffered text, which has to be on disk before the document reads the
        // path.
        f.close();
        QString error;
        auto doc = TSimulationDocument::Open(path, error);
        EXPECT_TRUE(doc) << error.toStdString();
        return doc;
    }

private:
    QTemporaryDir fDir;
};

// Everything the dialogs may write, beyond the saved text.
struct Snapshot {
    QByteArray text;
    // The document and its simulation hold a calculation state of their own; both are kept so that
    // a change reaching just one of them shows.
    int state = 0, simulationState = 0;
    bool parametersChanged = false, modified = false;
    float voltage = 0, wavelength = 0, apertureOuter = 0;
    double laueTilt = 0, laueAngle = 0, apertureTilt = 0, opticTilt = 0;
    double zone4[4] = {};
    double boundsFactors[4][4] = {};
    bool storeAmplitudes = false;
    int absorptionType = 0;
    float absorptionPercentage = 0;
    std::string microscopeName;
    bool strongCentralBeam = false;

    // Reads through the document's accessors without changing it. The microscope, specimen and
    // simulation must exist, as they are dereferenced unchecked.
    static Snapshot Of(const TSimulationDocument& d)
    {
        Snapshot s;
        s.text = d.FormatText(false);
        s.state = d.calculationState;
        s.simulationState = d.Simulation()->CalculationState();
        s.parametersChanged = d.parametersChanged;
        s.modified = d.modified;
        const TMicroscope& m = *d.Microscope();
        s.voltage = m.voltage;
        s.wavelength = m.wavelength;
        s.apertureOuter = m.objectiveApertureOuter;
        s.apertureTilt = m.apertureCenterTilt;
        s.opticTilt = m.opticAxisTilt;
        s.microscopeName = m.name;
        const TSpecimen& p = *d.Specimen();
        s.laueTilt = p.laueCircleTilt;
        s.laueAngle = p.laueCircleAngle;
        for (int i = 0; i < 4; ++i)
            s.zone4[i] = p.hexZoneAxis[i];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                s.boundsFactors[r][c] = p.boundsFactors[r][c];
        s.storeAmplitudes = p.storeAmplitudes;
        s.absorptionType = p.absorption.type;
        s.absorptionPercentage = p.absorption.percentage;
        s.strongCentralBeam = d.Simulation()->mStrongCentralBeam;
        return s;
    }
};

// Compares floats exactly, since the claim is that nothing was written: a value recalculated with
// a tiny rounding difference counts as a change. EXPECT rather than ASSERT lets one run list
// several differing fields. A field added to Snapshot has to be added both to Of and here, or it
// goes uncompared.
inline void ExpectSame(const Snapshot& a, const Snapshot& b)
{
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.simulationState, b.simulationState);
    EXPECT_EQ(a.parametersChanged, b.parametersChanged);
    EXPECT_EQ(a.modified, b.modified);
    EXPECT_EQ(a.voltage, b.voltage);
    EXPECT_EQ(a.wavelength, b.wavelength);
    EXPECT_EQ(a.apertureOuter, b.apertureOuter);
    EXPECT_EQ(a.laueTilt, b.laueTilt);
    EXPECT_EQ(a.laueAngle, b.laueAngle);
    EXPECT_EQ(a.apertureTilt, b.apertureTilt);
    EXPECT_EQ(a.opticTilt, b.opticTilt);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.zone4[i], b.zone4[i]) << i;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(a.boundsFactors[r][c], b.boundsFactors[r][c]);
    EXPECT_EQ(a.storeAmplitudes, b.storeAmplitudes);
    EXPECT_EQ(a.absorptionType, b.absorptionType);
    EXPECT_EQ(a.absorptionPercentage, b.absorptionPercentage);
    EXPECT_EQ(a.microscopeName, b.microscopeName);
    EXPECT_EQ(a.strongCentralBeam, b.strongCentralBeam);
}

// Searches the whole tree below o for an object of type T with this object name. A miss fails the
// test but still returns null, so callers have to check before using it.
template <class T> T* Child(const QObject* o, const char* name)
{
    T* w = o->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Types text into a field as the user does: the text changes and textEdited fires.
inline void Type(const QObject* dialog, const char* name, const QString& text)
{
    QLineEdit* e = Child<QLineEdit>(dialog, name);
    if (!e)
        return;
    e->setText(text);
    // QLineEdit::setText emits textChanged but not textEdited, so without this line a handler tied
    // to user edits would not run. It comes after setText so that the handler reads the new text.
    emit e->textEdited(text);
}

inline QString Text(const QObject* dialog, const char* name)
{
    QLineEdit* e = Child<QLineEdit>(dialog, name);
    // A missing field reads as an empty string; the test still fails, through the expectation in
    // Child.
    return e ? e->text() : QString();
}

inline QAbstractButton* StandardButton(const QObject* dialog, QDialogButtonBox::StandardButton which)
{
    // A dialog may hold several button boxes. button() gives null for a box without this button,
    // so the search moves on to the next box.
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        if (QAbstractButton* b = box->button(which))
            return b;
    ADD_FAILURE() << "no such button";
    return nullptr;
}

// Presses OK; true when the dialog closed as accepted.
inline bool PressOk(QDialog* dialog)
{
    // Clears the result of an earlier press, 0 being Rejected. A test can thus press OK again on a
    // dialog that refused once, and the answer belongs to this click.
    dialog->setResult(0);
    if (QAbstractButton* ok = StandardButton(dialog, QDialogButtonBox::Ok))
        ok->click();
    return dialog->result() == QDialog::Accepted;
}

// A disabled button ignores click(), so a test that depends on the effect should check that the
// button is enabled.
inline void Click(const QObject* dialog, const char* name)
{
    if (auto* b = Child<QAbstractButton>(dialog, name))
        b->click();
}

} // namespace dialogtest
