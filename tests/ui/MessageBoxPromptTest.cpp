/*
 * Checks how CMessageBoxPrompt turns a button set into a real QMessageBox, and how the button
 * clicked in it turns back into an eMsgAnswer. Each test arms a zero-delay single-shot timer
 * before it calls the prompt. The prompt's modal box runs its own event loop, so the timer fires
 * inside it. The timer finds the box as the active modal widget, records its caption, icon or
 * button texts, and then ends it by clicking a button or calling done(). The recorded values are
 * compared only after the prompt call has returned.
 */
#include "ui/MessageBoxPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <tuple>
#include <QtTest>

// Drives the real message boxes: the box is answered by clicking one of its buttons as soon
// as it is shown.
class MessageBoxPromptTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds the button set passed to ShowMessage, the standard button the timer clicks,
    // the answer expected back and the icon expected on the box. The enums are stored as int, so
    // every column is a plain int. Only the Yes/No set expects the Question icon; every other set
    // expects Warning.
    void answersMapToTheButtonPressed_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("click");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("icon");
        QTest::newRow("ok") << int(eMsgButtons::Ok) << int(QMessageBox::Ok) << int(eMsgAnswer::Ok) << int(QMessageBox::Warning);
        QTest::newRow("ok-cancel: cancel") << int(eMsgButtons::OkCancel) << int(QMessageBox::Cancel) << int(eMsgAnswer::Cancel)
                                           << int(QMessageBox::Warning);
        QTest::newRow("ok-cancel: ok") << int(eMsgButtons::OkCancel) << int(QMessageBox::Ok) << int(eMsgAnswer::Ok) << int(QMessageBox::Warning);
        QTest::newRow("yes-no: no") << int(eMsgButtons::YesNo) << int(QMessageBox::No) << int(eMsgAnswer::No) << int(QMessageBox::Question);
        QTest::newRow("yes-no: yes") << int(eMsgButtons::YesNo) << int(QMessageBox::Yes) << int(eMsgAnswer::Yes) << int(QMessageBox::Question);
        // The three abort-retry-ignore rows are built from one list, and each row name joins the
        // fixed prefix with the tuple's name, for example "abort-retry-ignore: retry".
        for (const auto& [click, answer, name] : {std::tuple{QMessageBox::Abort, eMsgAnswer::Abort, "abort"},
                                                  std::tuple{QMessageBox::Retry, eMsgAnswer::Retry, "retry"},
                                                  std::tuple{QMessageBox::Ignore, eMsgAnswer::Ignore, "ignore"}})
            QTest::newRow(qPrintable(QStringLiteral("abort-retry-ignore: ") + QLatin1StringView(name)))
                << int(eMsgButtons::AbortRetryIgnore) << int(click) << int(answer) << int(QMessageBox::Warning);
    }

    void answersMapToTheButtonPressed()
    {
        QFETCH(int, buttons);
        QFETCH(int, click);
        QFETCH(int, answer);
        QFETCH(int, icon);

        QString caption;
        QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
        // A zero-delay timer runs only once an event loop turns, and here that is the loop of the
        // modal box ShowMessage opens. So by the time the timer fires, activeModalWidget is that
        // box.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            caption = box->windowTitle();
            shownIcon = box->icon();
            // The click ends the box's loop, and ShowMessage returns the answer mapped from this
            // standard button.
            box->button(QMessageBox::StandardButton(click))->click();
        });
        CMessageBoxPrompt prompt;
        const eMsgAnswer result = prompt.ShowMessage(eMsgButtons(buttons), QStringLiteral("Achtung"));
        QCOMPARE(int(result), answer);
        // The caption is the program's fixed title, not the message text.
        QCOMPARE(caption, QStringLiteral("Kalmeda"));
        QCOMPARE(int(shownIcon), icon);
    }

    // AskWithWarning asks a yes/no question but shows the Warning icon, unlike ShowMessage with
    // YesNo, which shows Question.
    void warningQuestionHasTheWarningIcon()
    {
        QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownIcon = box->icon();
            box->button(QMessageBox::Yes)->click();
        });
        CMessageBoxPrompt prompt;
        QCOMPARE(int(prompt.AskWithWarning(QStringLiteral("Weiter?"))), int(eMsgAnswer::Yes));
        QCOMPARE(int(shownIcon), int(QMessageBox::Warning));
    }

    // The expected texts follow the order the timer probes the buttons: Yes, No, Cancel, Abort,
    // Retry, Ignore. Ok is never probed, so the ok-cancel row expects only the cancel text.
    void buttonsUseTheProgramTexts_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("ok-cancel") << int(eMsgButtons::OkCancel) << QStringList{QStringLiteral("Abbrechen")};
        QTest::newRow("yes-no") << int(eMsgButtons::YesNo) << QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")};
        QTest::newRow("abort-retry-ignore") << int(eMsgButtons::AbortRetryIgnore)
                                            << QStringList{QStringLiteral("Abbrechen"), QStringLiteral("Wiederholen"), QStringLiteral("Ignorieren")};
    }

    void buttonsUseTheProgramTexts()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, texts);
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QMessageBox::StandardButton button :
                 {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore})
                if (QAbstractButton* shownButton = box->button(button))
                    shown.append(shownButton->text());
            // done(0) closes the box without clicking any button, so this test ignores the answer.
            box->done(0);
        });
        CMessageBoxPrompt prompt;
        prompt.ShowMessage(eMsgButtons(buttons), QStringLiteral("?"));
        QCOMPARE(shown, texts);
    }
};

// QTEST_MAIN supplies the QApplication that widgets and activeModalWidget need.
QTEST_MAIN(MessageBoxPromptTest)
#include "MessageBoxPromptTest.moc"
