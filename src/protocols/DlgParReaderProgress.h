#pragma once

#include <QDialog>
#include <QTimer>

class CParameterReader;
class QLabel;
class QProgressBar;

// "lese Parameter": shows how far a parameter read has come (bar and percentage, refreshed
// once a second), closes itself when the read ends and offers "Abbrechen". exec() returns
// Accepted when every value was read.
class CDlgParReaderProgress : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    // Starts the reader when the dialog runs.
    CDlgParReaderProgress(CParameterReader& reader, QWidget* parent = nullptr);

    int exec() override;
    void reject() override;

private:
    void Refresh();

    CParameterReader& m_reader;
    QProgressBar* m_bar;
    QLabel* m_percent;
    QTimer m_refresh;
};
