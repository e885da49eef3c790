#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>

class QLineEdit;

// "ASK-Felder": one labelled input per prompt of a layout's ASK fields, "OK" and "Abbrechen".
class CDlgAskFields : public QDialog
{
    Q_OBJECT
public:
    // prompts: each once, in the order the layout uses them.
    explicit CDlgAskFields(const QStringList& prompts, QWidget* parent = nullptr);

    // Prompt -> the text typed.
    QMap<QString, QString> Answers() const;

private:
    QStringList m_prompts;
    QList<QLineEdit*> m_inputs;
};
