#pragma once

#include "workflow/PageBinding.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CDevice;
class CDeviceValue;
class CMbId;

// An element of a loaded page that may be bound, as the page reports it.
struct sPageElement
{
    int id = 0;            // the page's own number of the element
    QString tag;           // lower case: "input", "select", ...
    bool hasReadAttribute = false;
    QString readAttribute; // ReadFromDEVICE
    QString name;          // the name attribute of inputs and choice lists
    QString formAction;    // the action of the element's form (empty outside a form)
    bool inForm = false;
};

// A change the page is to make to one of its elements.
struct sPageChange
{
    enum eKind : int {
        TEXT,     // the element's text
        VALUE,    // an input field's value
        SELECT,   // a choice list's selected option (index; -1: none)
        OPTIONS,  // a choice list's options
        DISABLED, // an input field's or choice list's disabled attribute
        RELOADED, // an input field or choice list takes the device value again (user edits forgotten)
    };
    int id = 0;
    eKind kind = TEXT;
    QString text;
    int index = -1;
    QStringList options;
    bool flag = false;

    bool operator==(const sPageChange& other) const = default;

    static sPageChange Text(int id, eKind kind, const QString& text);
    static sPageChange Select(int id, int index);
    static sPageChange Options(int id, const QStringList& options);
    static sPageChange Disabled(int id, bool disabled);
    static sPageChange Reloaded(int id);
};

// The device values of one loaded page: which elements show which value, subscribed through a
// polling handle of their own, and the changes each second brings. One object per loaded page.
class CWorkflowBinding
{
public:
    // A bound page element.
    struct sWert
    {
        enum eKind : int { TEXT_ELEMENT = 1, INPUT_FIELD = 2, CHOICE_LIST = 3 };
        int elementId = 0;
        eKind kind = TEXT_ELEMENT;
        CDeviceValue* value = nullptr; // the definition valid for the device's version
        sReadBinding::eField field = sReadBinding::VALUE;
        bool continuous = false;
        bool shown = false;    // a text other than "???" has been given
        QString lastText;      // what the element was last given
    };

    explicit CWorkflowBinding(CDevice& device);
    ~CWorkflowBinding();
    CWorkflowBinding(const CWorkflowBinding&) = delete;
    CWorkflowBinding& operator=(const CWorkflowBinding&) = delete;

    // Binds the page's elements and gives their first state: "???" texts, the options of choice
    // lists and the disabled state of fields for the login level.
    std::vector<sPageChange> Bind(const std::vector<sPageElement>& elements, int loginLevel);
    // The second's update: the texts of elements that are continuous or not yet shown and that
    // changed since they were last given.
    std::vector<sPageChange> Update();
    // The disabled state of every field for another login level.
    std::vector<sPageChange> AccessChanges(int loginLevel) const;

    // A write the posted data asks for.
    struct sWrite
    {
        CDeviceValue* value = nullptr;
        QString text;
    };
    // The writes of posted form data: names that are macros of the device that the level may
    // write, whose posted text differs from what the page was last given (fields the user did
    // not change are not written again).
    std::vector<sWrite> Writes(const QByteArray& postedData, int loginLevel) const;
    // After writes: the fields of those values take the device value again.
    std::vector<sPageChange> Reload(const std::vector<sWrite>& writes);

    const std::vector<sWert>& Bound() const { return m_bound; }
    const CMbId& Handle() const { return *m_handle; }

private:
    QString Text(const sWert& wert) const;
    void Subscribe(CDeviceValue* value);

    CDevice& m_device;
    std::unique_ptr<CMbId> m_handle;
    std::vector<sWert> m_bound;
};
