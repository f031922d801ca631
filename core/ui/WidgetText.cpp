/*
 * Sets widget fonts and makes text fit widgets whose size is fixed, by eliding it or by shrinking
 * the font. The form and button helpers work out sizes or room and leave the font change to
 * SetPointSize and ShrinkFontToFit.
 */
#include "core/ui/WidgetText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>

void SetPointSize(QWidget* widget, int points)
{
    QFont f = widget->font();
    f.setPointSize(points);
    widget->setFont(f);
}

void SetFormPointSizes(QWidget* form, int containerPoints, int fieldPoints)
{
    SetPointSize(form, containerPoints);
    // The form's own font comes first because children inherit it; the fields then get theirs on
    // top.
    for (QWidget* w : form->findChildren<QWidget*>())
        if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w)
            || qobject_cast<QDialogButtonBox*>(w))
            SetPointSize(w, fieldPoints);
}

void ShowFileName(QLabel* label, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Measured at the present width, so the label must already be laid out.
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideMiddle, label->contentsRect().width()));
    label->setToolTip(path);
}

void ShrinkFontToFit(QWidget* widget, const QString& text, int room, double smallest)
{
    QFont font = widget->font();
    if (font.pointSizeF() <= 0)
        return; // sized in pixels: left as it is
    // From 7.5 points the steps are 7.0 and 6.5, then it stops at the default limit even if the
    // text is still too wide.
    while (font.pointSizeF() - 0.5 >= smallest && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    widget->setFont(font);
}

void ShrinkButtonTextToFit(QAbstractButton* button)
{
    const QStyle* style = button->style();
    int indicator = 12;
    if (qobject_cast<QCheckBox*>(button))
        indicator = style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 6;
    else if (qobject_cast<QRadioButton*>(button))
        indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth)
                    + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) + 6;
    // The ampersand marks the shortcut key and takes no width.
    ShrinkFontToFit(button, QString(button->text()).remove(QLatin1Char('&')), button->width() - indicator);
}
