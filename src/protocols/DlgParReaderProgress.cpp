/*
 * Shows how far a parameter read has come and ends the dialog together with the read. A timer
 * calls Refresh every kRefreshMs while the dialog runs. The reader's Ended signal stops the timer,
 * draws the final numbers and closes with Accepted only for the Finished state. exec starts the
 * reader itself. Cancelling a running read goes through the reader's Cancel, so the dialog then
 * closes from Ended and not directly.
 */
#include "protocols/DlgParReaderProgress.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "protocols/ParameterReader.h"
#include "protocols/ProtocolsTexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CDlgParReaderProgress::CDlgParReaderProgress(CParameterReader& reader, QWidget* parent)
    : QDialog(parent)
    , m_reader(reader)
    , m_bar(new QProgressBar(this))
    , m_percent(new QLabel(this))
{
    setWindowTitle(LoadUiText(TXT_PROT_READING_PARAMETERS));
    m_bar->setTextVisible(false);
    m_percent->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(LoadUiText(TXT_CANCEL));
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgParReaderProgress::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_percent);
    layout->addWidget(buttons);
    setMinimumWidth(360);

    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &CDlgParReaderProgress::Refresh);
    connect(&m_reader, &CParameterReader::Ended, this, [this](CParameterReader::eState state) {
        m_refresh.stop();
        Refresh();
        done(state == CParameterReader::eState::Finished ? Accepted : Rejected);
    });
}

int CDlgParReaderProgress::exec()
{
    // Drawn once before the first tick, so the bar does not wait a whole interval for its range.
    Refresh();
    m_refresh.start();
    m_reader.Start();
    // A read that ended at once (nothing to read, device gone) closes before it is shown.
    if (m_reader.State() != CParameterReader::eState::Running)
        return m_reader.State() == CParameterReader::eState::Finished ? Accepted : Rejected;
    return QDialog::exec();
}

void CDlgParReaderProgress::reject()
{
    if (m_reader.State() == CParameterReader::eState::Running)
        m_reader.Cancel(); // ends the dialog through the reader's end
    else
        QDialog::reject();
}

void CDlgParReaderProgress::Refresh()
{
    // Total may be 0 before anything is counted; clamping it to 1 keeps the range valid and the
    // percentage finite, e.g. 0 done of 0 shows 0%.
    const int total = std::max(1, m_reader.Total());
    m_bar->setRange(0, total);
    m_bar->setValue(m_reader.Done());
    m_percent->setText(QString::asprintf("%.0f%%", 100.0 * m_reader.Done() / total));
}
