#pragma once

#include <QByteArray>
#include <QString>

#include <type_traits>
#include <utility>

// Everything the core must ask or tell the user goes through this interface: the GUI answers
// with message boxes and choosers, the command-line tools print, tests script the answers.
enum class eMsgButtons { Ok, OkCancel, YesNo, AbortRetryIgnore, RetryCancel };
enum class eMsgAnswer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

class IUserPrompt
{
public:
    virtual ~IUserPrompt() = default;

    // A modal message with the program name as caption; a warning icon, or a question icon
    // for Yes/No.
    virtual eMsgAnswer ShowMessage(eMsgButtons buttons, const QString& text) = 0;

    // A modal message with an information icon and OK; shown like ShowMessage unless the
    // prompt has an icon of its own for it.
    virtual void ShowInformation(const QString& text) { ShowMessage(eMsgButtons::Ok, text); }

    // A Yes/No question with a warning icon (a question whose Yes carries a risk); asked like
    // ShowMessage unless the prompt has the icon for it.
    virtual eMsgAnswer AskWithWarning(const QString& text) { return ShowMessage(eMsgButtons::YesNo, text); }

    // A folder chooser; returns the chosen folder or an empty text when cancelled.
    virtual QString ChooseFolder(const QString& title, const QString& startFolder) = 0;
};

// Prints messages to standard error and gives the cautious answer (Cancel, No).
class CConsolePrompt : public IUserPrompt
{
public:
    eMsgAnswer ShowMessage(eMsgButtons buttons, const QString& text) override;
    QString ChooseFolder(const QString& title, const QString& startFolder) override;
};

// The prompt in use for this process (a console prompt until another is installed).
IUserPrompt& UserPrompt();
void SetUserPrompt(IUserPrompt* prompt);

inline eMsgAnswer ShowMessage(const QString& text, eMsgButtons buttons = eMsgButtons::Ok)
{
    return UserPrompt().ShowMessage(buttons, text);
}

inline eMsgAnswer AskWithWarning(const QString& text)
{
    return UserPrompt().AskWithWarning(text);
}

inline void ShowInformation(const QString& text)
{
    UserPrompt().ShowInformation(text);
}

namespace detail {
template <typename T>
decltype(auto) FormatArg(const T& value)
{
    if constexpr (std::is_convertible_v<const T&, QString> && !std::is_arithmetic_v<T>)
        return QString(value).toUtf8();
    else
        return value;
}
inline const char* FormatPass(const QByteArray& bytes) { return bytes.constData(); }
template <typename T>
T FormatPass(const T& value) { return value; }
template <typename... Holders>
QString FormatHeld(const QString& format, const Holders&... held)
{
    return QString::asprintf(format.toUtf8().constData(), FormatPass(held)...);
}
} // namespace detail

// printf semantics for the program's own formats, with QString arguments passed as "%s".
// Only formats from the program's own tables may be passed here.
template <typename... Args>
QString FormatText(const QString& format, const Args&... args)
{
    return detail::FormatHeld(format, detail::FormatArg(args)...);
}
