#pragma once

#include "protocols/LayoutFile.h"
#include "protocols/ProtocolLayout.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class CDevice;
class CListCtrlDragOrder;
class CValueChooser;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
struct sSiteEnvironment;

// The protocol layout editor "Protokoll-Editor". The left side builds layout lines: the field
// buttons insert inline fields at the cursor of the free text field (the value fields take the
// macro of the value chosen in the tree of the chosen matrix version; "+Ask-Feld" turns the
// selected text into its prompt), and the insert buttons add a whole line built from the text or
// the picture and the position fields. The right side holds the layout's lines: a new line goes
// below the selected one (at the end without a selection); lines are edited in place, moved and
// deleted. The curve-correction controls are there only from login level Configurator up.
class CDlgEditProt : public QDialog
{
    Q_OBJECT
public:
    enum eField : int {
        FIELD_COORDINATE,
        FIELD_NAME,
        FIELD_VALUE,
        FIELD_UNIT,
        FIELD_STANDARD_LINE,
        FIELD_COLUMN_HEADING,
        FIELD_PAGE,
        FIELD_DATE,
        FIELD_ASK,
        FIELD_KK,
        FIELD_COUNT
    };
    enum eInsert : int {
        INSERT_TEXT,
        INSERT_PICTURE,
        INSERT_PAGE_BREAK,
        INSERT_KK_TABLE_START,
        INSERT_KK_TABLE_END,
        INSERT_KK_PICTURE,
        INSERT_COUNT
    };

    // The site's environment gives the matrix versions and the login level; device is the
    // window's device (may be nullptr): its version is preselected and "Test" reads its values.
    CDlgEditProt(const sSiteEnvironment& environment, CDevice* device, QWidget* parent = nullptr);
    ~CDlgEditProt() override;

    // The layout's lines as shown.
    QStringList Lines() const;
    // The file the layout was loaded from or saved to; empty for a new layout.
    QString FilePath() const { return m_path; }
    // The lines differ from those last loaded or saved (a new layout: from no lines).
    bool Changed() const;

    // Reads a layout file in place of the shown lines (no question); false after the message.
    bool LoadFile(const QString& path);
    // Writes the lines to a file, in the encoding the layout was read in; false after the message.
    bool SaveFile(const QString& path);

    // A line of the keyword with the position fields as its options (only the fields that hold
    // a number).
    sLayoutLine PositionedLine(eLayoutKeyword keyword) const;

    QLineEdit* PictureField() const { return m_picture; }
    QLineEdit* TextField() const { return m_text; }
    CValueChooser* Values() const { return m_values; }
    QComboBox* KkItemChoice() const { return m_kkItems; }
    QLineEdit* XField() const { return m_position[0]; }
    QLineEdit* YField() const { return m_position[1]; }
    QLineEdit* HeightField() const { return m_position[2]; }
    QLineEdit* TextHeightField() const { return m_position[3]; }
    QPushButton* FieldButton(eField field) const { return m_fieldButtons[field]; }
    QPushButton* InsertButton(eInsert insert) const { return m_insertButtons[insert]; }
    CListCtrlDragOrder* LineList() const { return m_lines; }
    QPushButton* UpButton() const { return m_up; }
    QPushButton* DownButton() const { return m_down; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* LoadButton() const { return m_load; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* TestButton() const { return m_test; }

    // Closing with unsaved changes asks first.
    void reject() override;

protected:
    bool event(QEvent* event) override;

    // The file choosers; an empty text when the user cancelled.
    virtual QString ChooseLayoutToLoad();
    virtual QString ChooseLayoutToSave();
    virtual QString ChoosePicture();

private:
    QWidget* BuildPictureGroup();
    QWidget* BuildTextGroup();
    QWidget* BuildPositionGroup();
    QWidget* BuildKkControls();
    QWidget* BuildLineGroup();
    QPushButton* NewFieldButton(eField field, QWidget* parent);
    QPushButton* NewInsertButton(eInsert insert, QWidget* parent);
    void InsertField(eField field);
    void InsertLine(eInsert insert);
    // Adds a line below the selected one (at the end without one) and selects it.
    void AddLine(const QString& line);
    void SetLines(const QStringList& lines);
    void LineEdited(QTreeWidgetItem* item);
    void UpdateValueButtons();
    void UpdateKkControls();
    void UpdateTitle();
    // True when there are no unsaved changes or the user lets them go.
    bool MayDiscardChanges();
    void Load();
    bool Save();
    void Test();
    // Relative picture paths of the layout are taken from here.
    QString BaseFolder() const;
    int ChosenVersionNumber() const;

    std::function<int()> m_loginLevel;
    CDevice* m_device;
    QString m_path;
    QStringList m_savedLines;
    eLayoutEncoding m_encoding = eLayoutEncoding::Utf8;

    QLineEdit* m_picture = nullptr;
    QLineEdit* m_text = nullptr;
    CValueChooser* m_values = nullptr;
    QComboBox* m_kkItems = nullptr;
    QWidget* m_kkControls = nullptr;
    QLineEdit* m_position[4] = {};
    QPushButton* m_fieldButtons[FIELD_COUNT] = {};
    QPushButton* m_insertButtons[INSERT_COUNT] = {};
    CListCtrlDragOrder* m_lines = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_test = nullptr;
};
