/*
 * Looks up a control by its index in the signal mapper and casts it to the kind of widget the call
 * needs. A missing mapper, an unknown index or a control of another kind all give a null cast, so
 * the call changes nothing or reads as unchecked.
 */
#include "core/ui/ControlMapper.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalMapper>
#include <cstring>

namespace {
QObject* Control(QSignalMapper* m, int index) { return m ? m->mapping(index) : nullptr; }
}

TControlMapper::~TControlMapper() { delete mapper; }

void TControlMapper::Enable(int index)
{
    if (auto* w = qobject_cast<QWidget*>(Control(mapper, index)))
        w->setEnabled(true);
}

void TControlMapper::Disable(int index)
{
    if (auto* w = qobject_cast<QWidget*>(Control(mapper, index)))
        w->setEnabled(false);
}

bool TControlMapper::IsChecked(int index) const
{
    auto* b = qobject_cast<QAbstractButton*>(Control(mapper, index));
    return b && b->isChecked();
}

void TControlMapper::SetChecked(int index, int value)
{
    auto* b = qobject_cast<QAbstractButton*>(Control(mapper, index));
    // Only 1 checks the button; 0, 2 or another number unchecks it.
    if (b && b->isCheckable())
        b->setChecked(value == 1);
}

void TControlMapper::GetText(int index, QString* text) const
{
    // Without a line edit at this index the caller's string keeps its old value.
    if (auto* e = qobject_cast<QLineEdit*>(Control(mapper, index)); e && text)
        *text = e->text();
}

void TControlMapper::CopyText(int index, char* buffer, int bufferSize) const
{
    if (!buffer || bufferSize <= 0)
        return;
    // Ended first, so a missing or empty edit leaves an empty string rather than old bytes.
    buffer[0] = '\0';
    auto* e = qobject_cast<QLineEdit*>(Control(mapper, index));
    if (!e || e->text().isEmpty())
        return;
    const QByteArray bytes = e->text().toLatin1();
    // One byte is kept for the zero: "12345" into a buffer of 4 gives "123".
    const qsizetype n = std::min<qsizetype>(bytes.size(), bufferSize - 1);
    std::memcpy(buffer, bytes.constData(), size_t(n));
    buffer[n] = '\0';
}

void TControlMapper::SetText(int index, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(Control(mapper, index)))
        e->setText(text);
}

QLineEdit* TControlMapper::SetCString(int index, const char* text)
{
    auto* e = qobject_cast<QLineEdit*>(Control(mapper, index));
    // A null text clears the edit. The bytes are read as UTF-8, while CopyText writes Latin-1.
    if (e)
        e->setText(QString::fromUtf8(text ? text : ""));
    return e;
}

void SetComboBoxItem(QComboBox* box, int item)
{
    // Items count from 1 here and from 0 in Qt; item 0 becomes -1, which leaves nothing selected.
    if (box)
        box->setCurrentIndex(item - 1);
}
