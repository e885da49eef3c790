/*
 * Asks for the pixel width and height of an exported plot image, starting from the size it is
 * given. Accept checks both fields before closing; the caller then reads PixelSize, which parses
 * the same fields again.
 */
#include "views/DlgPlotExportJpg.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "views/ExportChoices.h"
#include "views/PlotTexts.h"
#include "views/ViewsTexts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgPlotExportJpg::CDlgPlotExportJpg(const QSize& preset, QWidget* parent)
    : QDialog(parent)
    , m_width(new QLineEdit(QString::number(preset.width()), this))
    , m_height(new QLineEdit(QString::number(preset.height()), this))
{
    setWindowTitle(LoadUiText(TXT_VIEW_SAVE_PLOT_JPG));
    auto* form = new QFormLayout;
    form->addRow(LoadUiText(TXT_VIEW_WIDTH), PixelRow(m_width, this));
    form->addRow(LoadUiText(TXT_VIEW_HEIGHT), PixelRow(m_height, this));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* exportButton = buttons->addButton(LoadUiText(TXT_VIEW_EXPORT), QDialogButtonBox::AcceptRole);
    exportButton->setDefault(true);
    buttons->addButton(LoadUiText(TXT_CANCEL), QDialogButtonBox::RejectRole);
    // accepted goes to the overridden accept, so the range check runs before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPlotExportJpg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QSize CDlgPlotExportJpg::PixelSize() const
{
    return {FieldNumber(m_width), FieldNumber(m_height)};
}

void CDlgPlotExportJpg::accept()
{
    // A size of 0 cannot be drawn and a huge one would take gigabytes.
    for (QLineEdit* field : {m_width, m_height}) {
        // FieldNumber yields 0 for text that is not a whole number, so "abc" or "12.5" fails the
        // lower bound just as "0" does. Width is checked first, so with both fields wrong only the
        // width field gets the focus.
        const int pixels = FieldNumber(field);
        if (pixels < kMinPixels || pixels > kMaxPixels) {
            // The message is filled with the two bounds, 1 and 10000, and the offending text is
            // selected so it can be typed over.
            ShowMessage(FormatText(LoadUiText(TXT_PLOT_PIXEL_SIZE_INVALID), kMinPixels, kMaxPixels));
            field->setFocus();
            field->selectAll();
            return;
        }
    }
    QDialog::accept();
}
